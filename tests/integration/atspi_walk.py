#!/usr/bin/python3
# Walks the accessibility tree of the running program, as a screen reader sees it, while the tour opens
# its windows one after the other: lists every control that takes the focus but has no name, and every
# meter (progress bar, level bar, chart) without a name or without a value. Prints, as it goes, a line
# "window <name>" for every window it walks and one line a finding, "finding <window>: <what> <role>
# [<path>]"; it ends when the file DONE_FILE appears (the tour is over).
import sys
import time

import pyatspi

APP = sys.argv[1] if len(sys.argv) > 1 else "tarnix"
DONE_FILE = sys.argv[2] if len(sys.argv) > 2 else None

WINDOW_ROLES = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW, pyatspi.ROLE_INTERNAL_FRAME}
METER_ROLES = {pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_LEVEL_BAR, pyatspi.ROLE_CHART}
# Children not walked: the cells of tables and lists (their names are the model's), menus (not shown).
LEAF_ROLES = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TREE,
              pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_MENU, pyatspi.ROLE_SCROLL_BAR}


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        try:
            if a is not None and a.name == APP:
                return a
        except Exception:
            pass
    return None


findings = set()
windows = set()


def found(text):
    if text not in findings:
        findings.add(text)
        print("finding " + text, flush=True)


def walk(node, window, path, depth=0):
    if node is None or depth > 40:
        return
    try:
        role = node.getRole()
        states = node.getState()
        name = (node.name or "").strip()
        count = node.childCount
    except Exception:
        return
    if not states.contains(pyatspi.STATE_SHOWING):
        return
    if role in WINDOW_ROLES and name:
        window = name
        if name not in windows:
            windows.add(name)
            print("window " + name, flush=True)
    here = path + "/" + node.getRoleName()
    if states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_SENSITIVE) and not name:
        found("%s: unnamed focusable %s [%s]" % (window, node.getRoleName(), here))
    if role in METER_ROLES:
        if not name:
            found("%s: unnamed meter %s [%s]" % (window, node.getRoleName(), here))
        try:
            node.queryValue().currentValue
        except NotImplementedError:
            found("%s: meter %s without a value [%s]" % (window, name or node.getRoleName(), here))
    if role in LEAF_ROLES:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        walk(child, window, here, depth + 1)


def main():
    deadline = time.time() + 900
    app = None
    while app is None and time.time() < deadline:
        app = find_app()
        if app is None:
            time.sleep(0.5)
    if app is None:
        print("no application named %s on the accessibility bus" % APP)
        return 2
    import os
    while time.time() < deadline:
        try:
            for i in range(app.childCount):
                walk(app.getChildAtIndex(i), "?", "")
        except Exception:
            pass
        if DONE_FILE and os.path.exists(DONE_FILE):
            break
        time.sleep(0.3)
    return 0


if __name__ == "__main__":
    sys.exit(main())
