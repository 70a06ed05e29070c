import { start_page } from "./app/start_page";
import { register_colour_tokens } from "./theme/colour_tokens";
import "./theme/palettes.css";
import "./theme/theme_transition.css";
import "./theme/tokens.css";
import "./styles.css";

register_colour_tokens();
void start_page(document.getElementById("root")!);
