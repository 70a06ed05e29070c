import { start_page } from "./app/start_page";
import "./theme/palettes.css";
import "./theme/theme_transition.css";
import "./theme/tokens.css";
import "./styles.css";

void start_page(document.getElementById("root")!);
