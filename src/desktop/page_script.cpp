/*
 * Builds both texts that cross from the shell to the page: the bridge script, and the JSON of each
 * batch of deliveries. In the page, `invoke` posts a call as a script message when the caller
 * asked for an unpacked answer, the message handler exists and the payload is not bytes; otherwise
 * it fetches from the IPC base URL and unpacks the answer if its header says gzip. Messages in the
 * other direction enter through `receive`, which parses the batch and hands each message to the
 * callback registered under its id.
 */
#include "desktop/page_script.hpp"

#include "core/json.hpp"
#include "core/text.hpp"
#include "desktop/ipc_replies.hpp"
#include "desktop/packed_answer.hpp"

namespace veltrane::desktop {

namespace {

// @BASE@: the IPC base URL, @KEY@: the invoke key, @PACKED@: the header of a
// packed answer, @UNPACKED@: the header asking for an answer as it is,
// @REPLIES@: the name of the script messages answered with a reply (all as
// JSON strings).
constexpr std::string_view kBridgeScript = R"js((() => {
  const base = @BASE@;
  const key = @KEY@;
  const fetchCall = window.fetch.bind(window);
  const toJson = JSON.stringify;
  const parseJson = JSON.parse;
  const readJson = Response.prototype.json;
  const readText = Response.prototype.text;
  const packedHeader = @PACKED@;
  const unpackedHeader = @UNPACKED@;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const replies = handlers ? handlers[@REPLIES@] : undefined;
  const post = replies ? replies.postMessage.bind(replies) : null;
  const callbacks = new Map();
  let nextCallback = 1;

  // `options.packed === false` asks for the answer as it is, never packed,
  // and whole: as one reply rather than in a scheme answer's pieces.
  async function invoke(command, payload, options) {
    const bytes = payload instanceof ArrayBuffer || ArrayBuffer.isView(payload);
    const headers = {
      "Content-Type": bytes ? "application/octet-stream" : "application/json",
      "Veltrane-Invoke-Key": key,
    };
    if (post !== null && !bytes && options && options.packed === false) {
      const [head, body] = await post([key, encodeURIComponent(command), toJson(payload === undefined ? {} : payload)]);
      const value = head.endsWith("j") ? parseJson(body) : body;
      if (head.startsWith("2")) return value;
      throw value;
    }
    if (options && options.packed === false) headers[unpackedHeader] = "1";
    const response = await fetchCall(base + encodeURIComponent(command), {
      method: "POST",
      body: bytes ? payload : toJson(payload === undefined ? {} : payload),
      headers,
    });
    const type = response.headers.get("Content-Type") || "";
    if (response.ok && type.startsWith("application/octet-stream")) return response.arrayBuffer();
    const body = response.headers.get(packedHeader) === "gzip"
      ? new Response(response.body.pipeThrough(new DecompressionStream("gzip")))
      : response;
    // A JSON answer is parsed from its bytes: no script string of the whole
    // answer (a history page is over a hundred kilobytes) is made, to be
    // left for the collector beside the records parsed from it.
    const value = await (type.startsWith("application/json") ? readJson : readText).call(body);
    if (response.ok) return value;
    throw value;
  }

  function callback(handler) {
    const id = nextCallback++;
    callbacks.set(id, handler);
    return id;
  }

  function unregister(id) {
    callbacks.delete(id);
  }

  function deliver(id, message) {
    const handler = callbacks.get(id);
    if (handler) handler(message);
  }

  // A delivery from the shell: the JSON text of a list of [callback id,
  // message], handed on in order. A callback that throws does not keep the
  // messages after it from theirs; the first failure is thrown once all are
  // handed on. Text that is not JSON hands nothing on and says so.
  function receive(text) {
    let deliveries;
    try {
      deliveries = parseJson(text);
    } catch (error) {
      throw new SyntaxError("A delivery from the shell is not JSON (" + error.message + "): " + text.slice(0, 200));
    }
    let failed = false;
    let failure;
    for (let i = 0; i < deliveries.length; i++) {
      try {
        deliver(deliveries[i][0], deliveries[i][1]);
      } catch (error) {
        if (!failed) failure = error;
        failed = true;
      }
    }
    if (failed) throw failure;
  }

  Object.defineProperty(window, "__VELTRANE_IPC__", {
    value: Object.freeze({ native: true, invoke, callback, unregister, deliver, receive }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)js";

// Puts `value` in place of the first `marker` as a quoted JSON string, so quotes and backslashes
// in it cannot end the script's literal early. The marker must be present, since
// std::string::replace throws std::out_of_range for a position of npos. Only one occurrence is
// replaced, so the template may use each marker just once.
void replace_marker(std::string& text, std::string_view marker, std::string_view value) {
    std::string literal;
    core::append_json_string(literal, value);
    text.replace(text.find(marker), marker.size(), literal);
}

}  // namespace

std::string page_bridge_script(std::string_view ipc_base_url, std::string_view invoke_key) {
    // A fresh copy for each call; the template itself keeps its markers.
    std::string script(kBridgeScript);
    replace_marker(script, "@BASE@", ipc_base_url);
    replace_marker(script, "@KEY@", invoke_key);
    // "@PACKED@" does not match inside "@UNPACKED@", where an N and not an @ stands before the P,
    // so these two can be filled in either order.
    replace_marker(script, "@PACKED@", kPackedHeader);
    replace_marker(script, "@UNPACKED@", kUnpackedHeader);
    replace_marker(script, "@REPLIES@", kReplyHandler);
    return script;
}

// Joins the messages without parsing them, so `message_json` must already be one complete JSON
// value: a single malformed message makes the page's parse fail for the whole batch. Handler 7
// with {"a":1} and handler 9 with null give [[7,{"a":1}],[9,null]]; an empty list gives [].
std::string page_deliveries_json(const std::vector<PageDelivery>& deliveries) {
    std::size_t size = 2;
    // An upper bound, so that joining needs one allocation: 2 for the outer brackets, and for each
    // message 24, which is up to 20 digits of a 64-bit id, two brackets, the inner comma and the
    // comma between entries.
    for (const auto& delivery : deliveries) size += delivery.message_json.size() + 24;
    std::string text;
    text.reserve(size);
    text += '[';
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
        if (i > 0) text += ',';
        text += '[';
        text += std::to_string(deliveries[i].handler);
        text += ',';
        text += deliveries[i].message_json;
        text += ']';
    }
    text += ']';
    // Done once on the joined text. U+FFFD takes three bytes, so a repair may make the text longer
    // than the size reserved above.
    core::make_valid_utf8(text);
    return text;
}

}  // namespace veltrane::desktop
