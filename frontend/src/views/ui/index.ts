// The primitives every view builds on: accessible controls on one headless
// library, drawn with the tokens of theme/palettes.css. A view styles its own
// layout, never a native control.
export { Button, IconButton, type ButtonProps, type ButtonVariant, type IconButtonProps } from "./Button";
export { Field, TextInput, Textarea, use_field_control } from "./Field";
export { NumberInput, type NumberInputProps } from "./NumberInput";
export { Select } from "./Select";
export { Slider, type SliderProps } from "./Slider";
export { Menu, MenuCheckboxItem, MenuContent, MenuGroup, MenuItem, MenuLabel, MenuRadioGroup, MenuRadioItem, MenuSeparator, MenuTrigger } from "./Menu";
export { RadioButton, RadioGroup } from "./RadioGroup";
export { Popover, PopoverAnchor, PopoverClose, PopoverContent, PopoverTrigger } from "./Popover";
export { Dialog, DialogActions } from "./Dialog";
export { DateInput } from "./DateInput";
export { PathText } from "./PathText";
export { Tab, TabList, TabPanel, Tabs } from "./Tabs";
export { Switch } from "./Switch";
export { Tooltip } from "./Tooltip";
export { Toast, ToastRegion } from "./Toast";
export { Badge, Card, EmptyState, type BadgeTone } from "./Surface";
export { class_names } from "./class_names";
export { PaneResizer } from "./PaneResizer";
export { use_element_width } from "./use_element_width";
export { INITIAL_RECT, observe_laid_out_rect, use_kept_focus } from "./windowed_list";
export * from "./icons";
export { can_take_focus, focus_next_step, focus_when_drawn, keep_focus, landing_in, move_focus, use_focus_request } from "./focus";
export { scroll_within } from "./scroll_within";
