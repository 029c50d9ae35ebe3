#!/usr/bin/python3
"""Prints, as JSON, the dialogs that one process shows, as the accessibility bus sees them.

    dialog_texts.py <pid>   ->   [{"role": "alert", "labels": ["..."], "buttons": ["OK"]}, ...]

Read by the window tests to see what a native message or question dialog says (its texts are
not on any X property).  Needs Debian's python3-gi and gir1.2-atspi-2.0 (install-deps.sh).
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def collect(node, dialog, depth=0):
    role = node.get_role_name()
    if role == "label" and node.get_name():
        dialog["labels"].append(node.get_name())
    elif role == "push button":
        dialog["buttons"].append(node.get_name())
    if depth < 16:
        for index in range(node.get_child_count()):
            child = node.get_child_at_index(index)
            if child is not None:
                collect(child, dialog, depth + 1)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    dialogs = []
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None or app.get_process_id() != pid:
            continue
        for w in range(app.get_child_count()):
            window = app.get_child_at_index(w)
            if window is None or window.get_role_name() not in ("alert", "dialog"):
                continue
            dialog = {"role": window.get_role_name(), "labels": [], "buttons": []}
            collect(window, dialog)
            dialogs.append(dialog)
    print(json.dumps(dialogs))


main()
