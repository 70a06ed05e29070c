/*
 * Takes a call posted by the page, checks its key, has it read on the blocking pool and routes it
 * through the bridge, then settles the script's promise with a two-member array. The reply and its
 * script context are referenced when the message comes in and released once the answer has been
 * given, since the work outlasts the signal handler. WebKit and JSC objects are touched on the
 * main thread only: both the pool's result and the bridge's answer pass through the main-thread
 * queue.
 */
#include "desktop/ipc_replies.hpp"

namespace veltrane::desktop {

namespace {

// The message's member at `index` when it is a string, else none.
std::optional<std::string> string_at(JSCValue* message, guint index) {
    JSCValue* member = jsc_value_object_get_property_at_index(message, index);
    std::optional<std::string> text;
    if (jsc_value_is_string(member)) {
        // Taken as bytes with their length, so that a NUL inside the text does not cut it short.
        GBytes* bytes = jsc_value_to_string_as_bytes(member);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        text.emplace(data, size);
        g_bytes_unref(bytes);
    }
    // The getter returned a reference of its own, which is dropped whether or not the member was a
    // string.
    g_object_unref(member);
    return text;
}

// A script string of `text`, which must be UTF-8 (an answer's JSON is; a
// message made elsewhere may not be).
JSCValue* script_string(JSCContext* context, std::string& text, bool known_utf8) {
    // Validation is skipped for JSON bodies, which saves a pass over a large answer. Other text
    // that fails it gets the replacement character in place of the bad bytes.
    if (!known_utf8 && !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        text = valid;
        g_free(valid);
    }
    // The bytes borrow `text` without copying it, so it must stay unchanged until the value has
    // been made.
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return value;
}

// Hands `response` to the page as [head, body]; on the main thread.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, shell::IpcResponse response) {
    const std::string head = reply_head(response);
    JSCValue* body = nullptr;
    // The last letter of the head picks the form of the body, so the page reads the same letter to
    // know what it was given.
    if (head.back() == 'b') {
        // The array buffer uses the string's memory in place. The string is moved to the heap for
        // that, and the buffer's release callback deletes it.
        auto* owned = new std::string(std::move(response.body));
        body = jsc_value_new_array_buffer(context, owned->data(), owned->size(),
                                          [](gpointer bytes) { delete static_cast<std::string*>(bytes); }, owned);
    } else {
        body = script_string(context, response.body, head.back() == 'j');
    }
    // The list owns the head and the body; freeing it after the script array is built drops these
    // references, while the array keeps its members.
    GPtrArray* members = g_ptr_array_new_with_free_func(g_object_unref);
    g_ptr_array_add(members, jsc_value_new_string(context, head.c_str()));
    g_ptr_array_add(members, body);
    JSCValue* value = jsc_value_new_array_from_garray(context, members);
    g_ptr_array_unref(members);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

}  // namespace

std::string reply_head(const shell::IpcResponse& response) {
    std::string head = std::to_string(response.status);
    const std::string_view type = response.content_type;
    // Matched by prefix, so a type with parameters counts too: status 200 with "application/json;
    // charset=utf-8" gives "200j". Every type but the two named becomes "t", an empty one
    // included.
    head += type.starts_with("application/json") ? 'j' : type.starts_with("application/octet-stream") ? 'b' : 't';
    return head;
}

IpcReplies::IpcReplies(shell::IpcBridge& bridge, core::TaskRuntime& tasks, core::MainThreadQueue& main_queue,
                       std::string invoke_key, std::string window_label)
    : bridge_(bridge),
      tasks_(tasks),
      main_queue_(main_queue),
      invoke_key_(std::move(invoke_key)),
      window_label_(std::move(window_label)) {}

void IpcReplies::register_on(WebKitUserContentManager* content) {
    const std::string signal = "script-message-with-reply-received::" + std::string(kReplyHandler);
    // The signal's detail must equal the registered name. `this` is passed as a bare pointer, so
    // the object has to outlive the connection.
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, std::string(kReplyHandler).c_str(),
                                                                          nullptr);
}

gboolean IpcReplies::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
    static_cast<IpcReplies*>(self)->handle(message, reply);
    // TRUE tells WebKit that the message is handled and its reply may come after this handler
    // returns.
    return TRUE;
}

// The message is [key, the command's name as a path segment, the payload's JSON].
void IpcReplies::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
    auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    webkit_script_message_reply_ref(reply);
    // May be called from another thread, because it only posts to the queue. It must be called
    // exactly once for a message: the posted task drops the two references taken above.
    auto respond = [&queue = main_queue_, reply, context](shell::IpcResponse response) {
        queue.post([reply, context, response = std::move(response)]() mutable {
            answer(reply, context, std::move(response));
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    };
    const bool array = jsc_value_is_array(message);
    const auto key = array ? string_at(message, 0) : std::nullopt;
    auto name = array ? string_at(message, 1) : std::nullopt;
    auto body = array ? string_at(message, 2) : std::nullopt;
    // A message that is not an array leaves all three values empty, and an empty key is unequal to
    // any string, so one test covers a wrong shape, a wrong key and a missing member.
    if (key != invoke_key_ || !name || !body) {
        respond({403, "text/plain; charset=utf-8", "This request does not come from the application's page."});
        return;
    }
    // The key has been checked already, so origin and key stay empty here. A name "list" becomes
    // the path "/list".
    shell::IpcRequestHead head{.method = "POST",
                               .path = "/" + std::move(*name),
                               .origin = std::nullopt,
                               .invoke_key = std::nullopt,
                               .content_type = "application/json",
                               .window_label = window_label_};
    // Read on the blocking pool, as a scheme call's body is.
    using Read = std::expected<shell::IpcCall, shell::IpcResponse>;
    tasks_.spawn_blocking<Read>(
        [head = std::move(head), body = std::move(*body)]() mutable { return shell::read_ipc_call(head, std::move(body)); },
        [this, respond](std::expected<Read, core::JobFailure> outcome) {
            // Back to the main thread before the bridge is used. The outcome has two layers: the
            // outer error means that the job itself failed, the inner one that the call could not
            // be read and already holds its answer.
            main_queue_.post([this, respond, outcome = std::move(outcome)]() mutable {
                if (!outcome) {
                    respond({500, "text/plain; charset=utf-8", outcome.error()});
                } else if (!*outcome) {
                    respond(std::move(outcome->error()));
                } else {
                    bridge_.route(std::move(**outcome), respond);
                }
            });
        });
}

}  // namespace veltrane::desktop
