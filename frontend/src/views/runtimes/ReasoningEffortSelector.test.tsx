import { act, cleanup, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { effort_options } from "../../runtimes";
import { runtime } from "../../test-support/snapshots";
import { render_english } from "../../test-support/render_english";
import { render_in_language } from "../../test-support/render_in_language";
import { RecordedReasoningEffort, ReasoningEffortSelector } from "./ReasoningEffortSelector";

afterEach(cleanup);

// Codex gpt-5.5: inherit, low, medium, high, xhigh.
const options = effort_options(runtime("codex", { defaultModel: "gpt-5.5" }), undefined);

async function show(value: unknown, modelDefault: boolean, language: "zh" | "en" = "en") {
  const onChange = vi.fn();
  const ui = <ReasoningEffortSelector value={value} options={options} modelDefault={modelDefault} onChange={onChange} label="Reasoning" />;
  if (language === "en") await render_english(ui);
  else {
    render_in_language(ui, language);
    await act(() => Promise.resolve());
  }
  const select = screen.getByLabelText<HTMLSelectElement>("Reasoning");
  const entries = Array.from(select.options, (option) => [option.textContent, option.disabled]);
  return { select, entries, onChange };
}

describe("ReasoningEffortSelector", () => {
  it.each<[string, unknown, boolean, string, string]>([
    ["absent with a model default", undefined, true, "Model default", "Model default"],
    ["absent without one", undefined, false, "Runtime default", "Runtime default"],
    ["a stored option", "high", true, "High · high", "high"],
  ])("shows %s", async (_name, value, modelDefault, shown, compact) => {
    const { select } = await show(value, modelDefault);
    expect(select.selectedOptions[0].textContent).toBe(shown);
    expect(select.title).toBe(compact);
  });

  it.each<[string, unknown]>([["a number", 3], ["an empty text", ""], ["an entry value of ours", "__model_default"]])(
    "marks %s as invalid, disabled",
    async (_name, value) => {
      const { select, entries } = await show(value, true);
      expect(select.selectedOptions[0].textContent).toBe("Invalid configuration; choose again");
      expect(entries[0]).toEqual(["Invalid configuration; choose again", true]);
      expect(select.title).toBe("Invalid configuration");
    },
  );

  it("lists a value outside the options as unavailable", async () => {
    const { select, entries } = await show("ultra", false);
    expect(select.selectedOptions[0].textContent).toBe("ultra · Not available for current configuration");
    expect(entries[0][1]).toBe(true);
    expect(entries.slice(1).map(([text]) => text)).toEqual(["Runtime default", "Low · low", "Medium · medium", "High · high", "Extra high · xhigh"]);
  });

  it("stores a chosen level and clears the own value for the model default", async () => {
    const { select, onChange } = await show("low", true, "zh");
    expect(select.selectedOptions[0].textContent).toBe("低 · low");
    await userEvent.selectOptions(select, "high");
    await userEvent.selectOptions(select, "模型默认");
    expect(onChange.mock.calls).toEqual([["high"], [undefined]]);
  });

  it.each<[string, string | undefined, string]>([
    ["the recorded effort", "xhigh", "Extra high · xhigh"],
    ["nothing recorded", undefined, "Not recorded"],
    ["a level off today's scale", "turbo", "turbo"],
  ])("read-only shows %s", async (_name, effort, text) => {
    await render_english(<RecordedReasoningEffort effort={effort} label="Effort" />);
    expect(screen.getByLabelText("Effort").textContent).toBe(text);
  });
});
