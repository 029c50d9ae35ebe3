/*
 * Builds, as strings, the JavaScript that links the page to the shell. A page call travels as JSON
 * text in a "fenro:call" event to the bridge script, which posts it to the message handler and
 * sends the outcome back as "fenro:reply". Shell events take the other direction:
 * deliver_events_script calls the function that bridge_script put on its world's window, so the
 * bridge script must have run there first.
 */
#include "src/shell/page_scripts.h"

#include "model/json.h"

namespace fenro {

// A failed post still yields a reply, with ok false and the id parsed back out of the call text,
// so that the waiting caller is settled; an unreadable id becomes null. The bridge's own window
// and link commands go through `own` with id 0, which drops their result and dispatches no reply.
std::string bridge_script(bool open_links) {
  std::string script = R"JS((() => {
  const handler = window.webkit.messageHandlers.fenro;
  const send = (text) => handler.postMessage(text);
  const dispatch = (type, detail) => document.dispatchEvent(new CustomEvent(type, { detail }));
  document.addEventListener("fenro:call", (event) => {
    const detail = typeof event.detail === "string" ? event.detail : null;
    send(detail).then(
      (reply) => dispatch("fenro:reply", reply),
      (error) => {
        let id = null;
        try { id = JSON.parse(detail).id; } catch (_) {}
        const text = error && error.message ? error.message : String(error);
        dispatch("fenro:reply", JSON.stringify({ id: typeof id === "number" ? id : null, ok: false, error: text }));
      });
  });
  window.__fenroDeliverEvents = (details) => {
    for (const detail of details) dispatch("fenro:event", detail);
  };
  const own = (cmd, args) => send(JSON.stringify({ id: 0, cmd, args })).catch(() => {});
  // The drag region: only the element that itself carries the marker counts.
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.hasAttribute("data-drag-region")) return;
    if (event.detail === 2) own("plugin:window|internal_toggle_maximize", { label: "main" });
    else if (event.detail === 1) own("plugin:window|start_dragging", { label: "main" });
  });
)JS";
  // This part goes in before the closing line because it uses `own` from the same closure.
  // link.href is the resolved address, so a relative link becomes one of the page's own scheme,
  // fails the pattern and keeps its default behaviour.
  if (open_links) {
    script += R"JS(  // The shell plugin: a click on (or inside) a link with target "_blank" to a web, mail or
  // phone address opens it with the system's handler instead of navigating.
  document.addEventListener("click", (event) => {
    const start = event.target instanceof Element ? event.target : null;
    const link = start ? start.closest("a") : null;
    if (!link || link.target !== "_blank") return;
    const address = link.href;
    if (!address || !/^(https?:\/\/|mailto:|tel:)/.test(address)) return;
    event.preventDefault();
    own("plugin:shell|open", { path: address });
  });
)JS";
  }
  script += "})();\n";
  return script;
}

// Ids count down from -1, so the first dialog call is -1 and the next -2. A reply whose id is not
// in `waiting` is ignored, and an entry is removed before its promise settles, so a repeated reply
// does nothing. Code calling confirm must await it, since the promise itself is truthy.
std::string page_world_script(std::string_view endpoints_script, bool native_dialogs) {
  std::string script(endpoints_script);
  if (!native_dialogs) return script;
  script += R"JS(
(() => {
  let next = -1;
  const waiting = new Map();
  document.addEventListener("fenro:reply", (event) => {
    let reply;
    try { reply = JSON.parse(event.detail); } catch (_) { return; }
    if (!reply || typeof reply.id !== "number" || !waiting.has(reply.id)) return;
    const { resolve, reject } = waiting.get(reply.id);
    waiting.delete(reply.id);
    if (reply.ok === true) resolve(reply.value); else reject(reply.error);
  });
  const call = (cmd, args) => new Promise((resolve, reject) => {
    const id = next--;
    waiting.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent("fenro:call", { detail: JSON.stringify({ id, cmd, args }) }));
  });
  const text = (value) => (value === undefined ? "" : String(value));
  window.alert = (message) => { call("plugin:dialog|message", { message: text(message) }).catch(() => {}); };
  window.confirm = (message) => call("plugin:dialog|confirm", { message: text(message) });
})();
)JS";
  return script;
}

// The inner callback runs one frame after the outer one, by which time the first frame has been
// through rendering. The message is put between quotes unescaped, so it must hold no quote or
// backslash.
std::string first_paint_script() {
  return "requestAnimationFrame(() => requestAnimationFrame(() => "
         "window.webkit.messageHandlers.fenro.postMessage(\"" +
         std::string(kFirstPaintMessage) + "\")));\n";
}

// Each text is quoted once more, so the bridge receives strings and not objects: {"a":1} goes in
// as "{\"a\":1}". An empty list gives a harmless call with [].
std::string deliver_events_script(const std::vector<std::string>& details) {
  std::string script = "window.";
  script += kDeliverFunction;
  script += "([";
  bool first = true;
  for (const std::string& detail : details) {
    if (!first) script += ',';
    first = false;
    // A JSON string is a valid script string literal.
    script += json::to_compact(detail);
  }
  script += "]);";
  return script;
}

}  // namespace fenro
