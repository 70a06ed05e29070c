import { Tooltip as RadixTooltip } from "radix-ui";
import type { ReactElement, ReactNode } from "react";
import "./ui.css";

interface Props {
  readonly content: ReactNode;
  readonly side?: "top" | "right" | "bottom" | "left";
  // One focusable element that the hint describes.
  readonly children: ReactElement;
}

// A short hint shown on hover or keyboard focus of its element.
//   <Tooltip content={pick(T.copy_hint)}><Button>…</Button></Tooltip>
export function Tooltip({ content, side = "bottom", children }: Props) {
  return (
    <RadixTooltip.Provider delayDuration={500}>
      <RadixTooltip.Root>
        <RadixTooltip.Trigger asChild>{children}</RadixTooltip.Trigger>
        <RadixTooltip.Portal>
          <RadixTooltip.Content className="ui-tooltip" side={side} sideOffset={4}>{content}</RadixTooltip.Content>
        </RadixTooltip.Portal>
      </RadixTooltip.Root>
    </RadixTooltip.Provider>
  );
}
