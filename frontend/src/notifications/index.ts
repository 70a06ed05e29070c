export { notification_name, notify_state_changes, type Notification } from "./notify_state_changes";
