import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ComponentProps } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { Button, Tooltip } from ".";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const hint = () => screen.queryByRole("tooltip");

function Chip({ name, ...props }: { readonly name: string } & ComponentProps<typeof Button>) {
  return <Tooltip content={`About ${name}`}><Button {...props}>{name}</Button></Tooltip>;
}

describe("a hint", () => {
  // A reply's dozens of chips each carry a hint: drawing them drew every
  // chip twice (the hint's placement took its element in a second pass).
  test("a closed hint is its element alone, drawn once", () => {
    let renders = 0;
    function Counted(props: ComponentProps<"button">) {
      renders += 1;
      return <button type="button" {...props} />;
    }
    const { baseElement } = render(<>{["a", "b", "c"].map((name) => <Tooltip key={name} content={name}><Counted>{name}</Counted></Tooltip>)}</>);
    expect(renders).toBe(3);
    expect(baseElement.querySelectorAll("[data-radix-popper-content-wrapper], [role=tooltip]")).toHaveLength(0);
    expect(screen.getAllByRole("button").map((button) => [button.dataset.state, button.getAttribute("aria-describedby")]))
      .toEqual([["closed", null], ["closed", null], ["closed", null]]);
  });

  test("opens at once on keyboard focus, describes its element, and closes on blur, Escape, a press or another hint", () => {
    render(<><Chip name="one" /><Chip name="two" /></>);
    const [one, two] = screen.getAllByRole("button");
    for (const close of [
      () => fireEvent.blur(one),
      () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" }),
      () => fireEvent.click(one),
      () => fireEvent.focus(two),
    ]) {
      act(() => one.focus());
      expect(hint()?.textContent).toBe("About one");
      expect(one.dataset.state).toBe("instant-open");
      expect(one.getAttribute("aria-describedby")).toBe(hint()?.id);
      act(() => void close());
      expect(screen.queryAllByRole("tooltip").map((each) => each.textContent)).not.toContain("About one");
      expect(one.dataset.state).toBe("closed");
      expect(one.getAttribute("aria-describedby")).toBeNull();
      act(() => one.blur());
      act(() => two.blur());
    }
  });

  test("opens after a pointer rests on its element, not for a press's focus, and the element keeps its own handlers", () => {
    vi.useFakeTimers();
    const clicked = vi.fn();
    render(<Chip name="one" onClick={clicked} />);
    const one = screen.getByRole("button");
    fireEvent.pointerMove(one, { pointerType: "mouse" });
    act(() => void vi.advanceTimersByTime(499));
    expect(hint()).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(hint()?.textContent).toBe("About one");
    expect(one.dataset.state).toBe("delayed-open");
    fireEvent.pointerDown(one, { pointerType: "mouse" });
    expect(hint()).toBeNull();
    act(() => one.focus());
    expect(hint()).toBeNull();
    fireEvent.click(one);
    expect(clicked).toHaveBeenCalledTimes(1);
  });
});
