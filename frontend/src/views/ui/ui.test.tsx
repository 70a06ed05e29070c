import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, test } from "vitest";
import { render_english } from "../../test-support/render_english";
import { Button, DateInput, Dialog, Field, IconButton, NumberInput, PathText, scroll_within, Select, Slider, Tab, TabList, TabPanel, Tabs, TextInput,
  Textarea } from ".";

afterEach(cleanup);

describe("the primitives", () => {
  test.each([
    ["a text field", () => <TextInput />, "textbox"],
    ["a text area", () => <Textarea />, "textbox"],
    ["a select", () => <Select><option>a</option></Select>, "combobox"],
    ["a number field", () => <NumberInput />, "spinbutton"],
  ])("%s inside a field takes the field's label, hint and error", (_, control, role) => {
    render(<Field label="Title" hint="Shown in the list" error="Required">{control()}</Field>);
    const element = screen.getByRole(role, { name: "Title" });
    expect(element).toHaveProperty("ariaInvalid", "true");
    expect(element.getAttribute("aria-describedby")?.split(" ").map((id) => document.getElementById(id)?.textContent))
      .toEqual(["Shown in the list", "Required"]);
  });

  test("a field without an error leaves its control valid", () => {
    render(<Field label="Title"><TextInput /></Field>);
    expect(screen.getByRole("textbox", { name: "Title" }).getAttribute("aria-invalid")).toBeNull();
  });

  test("an icon button is named by its label; a button is no submit button unless asked", () => {
    render(<form><IconButton label="Close" icon={<svg />} /><Button type="submit">Save</Button></form>);
    expect(screen.getByRole("button", { name: "Close" }).getAttribute("type")).toBe("button");
    expect(screen.getByRole("button", { name: "Save" }).getAttribute("type")).toBe("submit");
  });

  test("a path breaks only after its separators, and reads whole", () => {
    const { container } = render(<PathText path="/home/ana/.local/share/dev.veltrane.app" />);
    const path = container.querySelector(".ui-path")!;
    expect(path.textContent).toBe("/home/ana/.local/share/dev.veltrane.app");
    expect([...path.childNodes].map((node) => node.nodeName === "WBR" ? "|" : node.textContent).join(""))
      .toBe("/|home/|ana/|.local/|share/|dev.veltrane.app");
  });

  test.each([[0, "0%"], [85, "85%"], [100, "100%"], [140, "100%"]])("a slider at %i fills its track to %s", (value, fill) => {
    const { container } = render(<Slider aria-label="Opacity" value={value} onChange={() => undefined} />);
    expect(container.querySelector<HTMLInputElement>("input[type=range]")!.style.getPropertyValue("--ui-slider-fill")).toBe(fill);
  });

  // Its own steps stand for the engine's arrows: within min and max, each
  // change told as typing tells it, the focus left in the field.
  test.each<[string, "up" | "down", string, string | undefined]>([
    ["steps up", "up", "3", "4"],
    ["steps down", "down", "3", "2"],
    ["stops at max", "up", "8", undefined],
    ["stops at min", "down", "1", undefined],
    ["starts an empty field at min", "up", "", "1"],
  ])("a number field %s", async (_, direction, start, changed) => {
    const changes: string[] = [];
    function Host() {
      const [value, set_value] = useState(start);
      return <NumberInput aria-label="Members" min={1} max={8} value={value} onChange={(event) => { changes.push(event.target.value); set_value(event.target.value); }} />;
    }
    const { container } = render(<Host />);
    const field = screen.getByRole("spinbutton", { name: "Members" });
    field.focus();
    const [up, down] = container.querySelectorAll<HTMLButtonElement>(".ui-number-step");
    await userEvent.click(direction === "up" ? up : down);
    expect(changes).toEqual(changed === undefined ? [] : [changed]);
    expect((field as HTMLInputElement).value).toBe(changed ?? start);
    expect(document.activeElement).toBe(field);
    expect([up.tabIndex, down.tabIndex]).toEqual([-1, -1]);
  });

  test("a dialog holds the focus, closes on Escape and gives the focus back", async () => {
    function Host() {
      const [open, set_open] = useState(false);
      return (
        <>
          <Button onClick={() => set_open(true)}>Open</Button>
          {open && (
            <Dialog title="Rename" description="A new name" onClose={() => set_open(false)}>
              <TextInput aria-label="Name" />
            </Dialog>
          )}
        </>
      );
    }
    render(<Host />);
    const opener = screen.getByRole("button", { name: "Open" });
    await userEvent.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Rename" });
    expect(dialog.getAttribute("aria-describedby")).toBe(screen.getByText("A new name").id);
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Name" }));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });

  test("a dialog whose action disabled what opened it gives the focus to the control after that", async () => {
    // As "Add member" is once the last member allowed is added.
    function Host() {
      const [added, set_added] = useState(false);
      const [open, set_open] = useState(false);
      return (
        <>
          <Button disabled={added} onClick={() => set_open(true)}>Add</Button>
          <Button>Next</Button>
          {open && (
            <Dialog title="Add" onClose={() => set_open(false)}>
              <Button onClick={() => (set_added(true), set_open(false))}>Confirm</Button>
            </Dialog>
          )}
        </>
      );
    }
    render(<Host />);
    await userEvent.click(screen.getByRole("button", { name: "Add" }));
    await userEvent.click(screen.getByRole("button", { name: "Confirm" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Next" })));
  });
});

describe("keyboard patterns", () => {
  test("a tab panel is no Tab stop of its own: Tab goes from the tab to the panel's first control", async () => {
    render(
      <Tabs defaultValue="a">
        <TabList aria-label="Views"><Tab value="a">A</Tab><Tab value="b">B</Tab></TabList>
        <TabPanel value="a"><p>Some text</p><Button>Inside</Button></TabPanel>
      </Tabs>,
    );
    const user = userEvent.setup();
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole("tab", { name: "A" }));
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Inside" }));
  });

  test("a date picker's grid is one Tab stop of named days that the arrows, Home, End and the page keys move through", async () => {
    function Host() {
      const [day, set_day] = useState("2026-01-30");
      return <><DateInput value={day} onChange={set_day} max="2026-03-31" /><output>{day}</output></>;
    }
    await render_english(<Host />);
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Choose a date" }));
    const grid = await screen.findByRole("grid", { name: "January 2026" });
    const stops = () => [...grid.querySelectorAll("button")].filter((day) => day.tabIndex === 0).map((day) => day.getAttribute("aria-label"));
    await waitFor(() => expect(document.activeElement?.getAttribute("aria-label")).toBe("Friday, January 30, 2026"));
    expect(stops()).toEqual(["Friday, January 30, 2026"]);
    // key, then the day that holds the focus (and the grid's one Tab stop)
    for (const [key, day] of [
      ["{ArrowRight}", "Saturday, January 31, 2026"],
      ["{ArrowRight}", "Sunday, February 1, 2026"],
      ["{ArrowDown}", "Sunday, February 8, 2026"],
      ["{Home}", "Monday, February 2, 2026"],
      ["{End}", "Sunday, February 8, 2026"],
      ["{ArrowUp}", "Sunday, February 1, 2026"],
      ["{ArrowLeft}", "Saturday, January 31, 2026"],
      ["{PageDown}", "Saturday, February 28, 2026"],
    ] as const) {
      await user.keyboard(key);
      expect([document.activeElement?.getAttribute("aria-label"), stops()]).toEqual([day, [day]]);
    }
    expect(screen.getByRole("grid").getAttribute("aria-label")).toBe("February 2026");
    await user.keyboard("{Enter}");
    expect(screen.getByRole("status", { hidden: true }).textContent).toBe("2026-02-28");
  });
});

describe("scrolling within a list", () => {
  // where the entry stands in the page (the box shows 100 to 200, scrolled by 50), and the box's scroll after
  test.each<[string, number, number, number]>([
    ["in sight", 120, 150, 50],
    ["above", 80, 110, 30],
    ["below", 190, 230, 80],
    ["taller than the box, its top first", 260, 420, 210],
  ])("brings an entry %s into sight by scrolling the box alone", (_, top, bottom, scrolled) => {
    const box = document.createElement("ul");
    const entry = box.appendChild(document.createElement("li"));
    Object.defineProperty(box, "clientHeight", { value: 100 });
    box.getBoundingClientRect = () => new DOMRect(0, 100, 200, 100);
    entry.getBoundingClientRect = () => new DOMRect(0, top, 200, bottom - top);
    box.scrollTop = 50;
    scroll_within(box, entry);
    expect(box.scrollTop).toBe(scrolled);
  });
});
