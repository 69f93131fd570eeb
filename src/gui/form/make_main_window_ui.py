#!/usr/bin/env python3
"""Writes MainWindow.ui from main_window_form.txt, the table of the main window's widgets.

Usage: python3 make_main_window_ui.py [--check]
  --check  write nothing; exit 1 when MainWindow.ui differs from what the table gives.
"""
import pathlib
import shlex
import sys
from xml.sax.saxutils import escape, quoteattr

HERE = pathlib.Path(__file__).resolve().parent
TABLE = HERE / "main_window_form.txt"
FORM = HERE / "MainWindow.ui"

FAMILY = "Segoe UI"
LOGO = ":/Logos/rcc/varnolyx-logo.png"


def rule(selector, *declarations):
    return selector + " {\n" + "".join(f"    {d}\n" for d in declarations) + "}"


def field(cls, padded=False, focus=True):
    first = ["border: 2px solid rgb(45, 45, 45);", "border-radius: 5px;"]
    if padded:
        first.append("padding: 5px;")
    rules = [rule(cls, *first), rule(cls + ":hover", "border: 2px solid rgb(55, 55, 55);")]
    if focus:
        rules.append(rule(cls + ":focus", "border: 2px solid rgb(255, 207, 0);"))
    return "\n".join(rules)


def indicator(cls):
    sheet = "\n".join([
        rule(cls + "::indicator", "border: 3px solid rgb(100, 100, 100);", "width: 15px;", "height: 15px;",
             "border-radius: 10px;", "background-color: rgb(135, 135, 135);"),
        rule(cls + "::indicator:checked", "border: 3px solid rgb(126, 255, 103);",
             "background-color: rgb(126, 255, 103);"),
    ])
    return sheet + "\n" if cls == "QCheckBox" else sheet


def status_frame(blank):
    return ("background-color: rgb(0, 255, 123);" + (" " if blank else "")
            + "\nborder-radius: 15px;\ncolor: rgb(0, 0, 0);")


BUTTON = "\n".join([
    rule("QPushButton", "background-color: rgb(198, 198, 198);", "border-radius: 5px; "),
    rule("QPushButton:hover", "background-color: rgb(207, 207, 207);", "color: rgb(97, 97, 97);"),
    rule("QPushButton:pressed", "background-color: rgb(255, 255, 255);", "color: rgb(0, 0, 0);"),
    # A button that takes no click looks so: Iniciar until a click can start a run.
    rule("QPushButton:disabled", "background-color: rgb(110, 110, 110);", "color: rgb(60, 60, 60);"),
]) + "\n"

WINDOW = "\n".join([
    rule("*", "background-color: rgb(255, 255, 255);", "color: rgb(0, 0, 0);", f'font: 10pt "{FAMILY}";'),
    rule("#frame_logo_robo", f"background-image: url({LOGO});", "background-repeat: no-repeat;",
         "background-position: center;"),
    rule("QWidget:tab", "color: rgb(0, 0, 0);"),
]) + "\n"


def style_sheet(family, cls):
    sheets = {
        "W": lambda: WINDOW,
        "F": lambda: field(cls) + ("\n" if cls == "QLineEdit" else ""),
        "PF": lambda: field("QLineEdit", padded=True) + "\n",
        "D": lambda: field("QLineEdit", focus=False),
        "Dn": lambda: field("QLineEdit", focus=False) + "\n",
        "B": lambda: BUTTON,
        "I": lambda: indicator(cls),
        "SI": lambda: indicator("QCheckBox") + rule("*", f'font: 8pt "{FAMILY}";'),
        "SFa": lambda: status_frame(False),
        "SFb": lambda: status_frame(True),
        "T": lambda: "background-color: rgb(255, 255, 255);\ncolor: rgb(0, 0, 0);",
        "E": lambda: "",
    }
    if family not in sheets:
        sys.exit(f"unknown style family {family!r}")
    return sheets[family]()


class Node:
    def __init__(self, name, cls, settings, depth):
        self.name, self.cls, self.settings, self.depth = name, cls, settings, depth
        self.children = []


def read_table():
    roots, stack = [], []
    for number, line in enumerate(TABLE.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        depth, rest = divmod(len(line) - len(line.lstrip(" ")), 2)
        if rest:
            sys.exit(f"{TABLE.name}:{number}: indentation must be a multiple of two blanks")
        name, cls, *tokens = shlex.split(line)
        settings = [tuple(t.split("=", 1)) if "=" in t else (t, None) for t in tokens]
        node = Node(name, cls, settings, depth)
        while stack and stack[-1].depth >= depth:
            stack.pop()
        if stack:
            if depth != stack[-1].depth + 1:
                sys.exit(f"{TABLE.name}:{number}: indented more than one level")
            stack[-1].children.append(node)
        else:
            roots.append(node)
        stack.append(node)
    if len(roots) != 1:
        sys.exit("the table must hold exactly one top-level object")
    return roots[0]


class Writer:
    def __init__(self):
        self.lines = []

    def line(self, depth, text):
        self.lines.append(" " * depth + text)

    def prop(self, depth, name, value_xml, attribute=False):
        tag = "attribute" if attribute else "property"
        self.line(depth, f"<{tag} name={quoteattr(name)}>")
        for part in value_xml:
            self.line(depth + 1, part)
        self.line(depth, f"</{tag}>")


def string(text, translatable=True):
    note = "" if translatable else ' notr="true"'
    return f"<string{note}/>" if text == "" else f"<string{note}>{escape(text)}</string>"


def font_xml(point_size=None, full=True):
    parts = ["<font>", f" <family>{FAMILY}</family>"]
    if point_size is not None:
        parts.append(f" <pointsize>{point_size}</pointsize>")
    if full:
        parts += [" <weight>50</weight>", " <italic>false</italic>", " <bold>false</bold>"]
    parts.append("</font>")
    return parts


def pair(tag, a_name, b_name, value):
    a, b = value.split(",")
    return [f"<{tag}>", f" <{a_name}>{a}</{a_name}>", f" <{b_name}>{b}</{b_name}>", f"</{tag}>"]


SET_PROPERTIES = {"alignment", "editTriggers", "textAlignment"}


def typed(name, value):
    if value in ("true", "false"):
        return [f"<bool>{value}</bool>"]
    if "::" in value:
        kind = "set" if name in SET_PROPERTIES else "enum"
        return [f"<{kind}>{value}</{kind}>"]
    if "." in value:
        return [f"<double>{float(value):.15f}</double>"]
    int(value)
    return [f"<number>{value}</number>"]


def write_settings(w, node, depth, in_tab_widget):
    columns, header_font, header_sizes = [], None, None
    for key, value in node.settings:
        if key == "geo":
            x, y, width, height = value.split(",")
            w.prop(depth, "geometry", ["<rect>", f" <x>{x}</x>", f" <y>{y}</y>",
                                       f" <width>{width}</width>", f" <height>{height}</height>", "</rect>"])
        elif key == "font":
            w.prop(depth, "font", font_xml({"S": 10, "s": 8}[value]))
        elif key == "style":
            w.prop(depth, "styleSheet", [string(style_sheet(value, node.cls), translatable=False)])
        elif key == "policy":
            h, v = value.split(",")
            w.prop(depth, "sizePolicy", [f'<sizepolicy hsizetype="{h}" vsizetype="{v}">',
                                         " <horstretch>0</horstretch>", " <verstretch>0</verstretch>",
                                         "</sizepolicy>"])
        elif key in ("min", "max"):
            w.prop(depth, {"min": "minimumSize", "max": "maximumSize"}[key], pair("size", "width", "height", value))
        elif key == "icon":
            w.prop(depth, "windowIcon", [f"<iconset>", f" <normaloff>{escape(value)}</normaloff>{escape(value)}",
                                         "</iconset>"])
        elif key == "title" and in_tab_widget:
            w.prop(depth, "title", [string(value)], attribute=True)
        elif key in ("text", "title", "placeholder", "windowTitle"):
            w.prop(depth, "placeholderText" if key == "placeholder" else key, [string(value)])
        elif key == "emptytitle":
            w.prop(depth, "title", [string("", translatable=False)])
        elif key == "items":
            for item in value.split("|"):
                w.line(depth, "<item>")
                w.prop(depth + 1, "text", [string(item)])
                w.line(depth, "</item>")
        elif key == "columns":
            columns = value.split("|")
        elif key == "header_font":
            header_font = value
        elif key == "header_sizes":
            header_sizes = [int(size) for size in value.split(",")]
        elif key == "section":
            w.prop(depth, "horizontalHeaderDefaultSectionSize", [f"<number>{value}</number>"], attribute=True)
        elif key in ("margins", "spacing"):
            names = ["leftMargin", "topMargin", "rightMargin", "bottomMargin"] if key == "margins" else ["spacing"]
            for name in names:
                w.prop(depth, name, [f"<number>{value}</number>"])
        else:
            w.prop(depth, key, typed(key, value))
    for index, caption in enumerate(columns):
        w.line(depth, "<column>")
        w.prop(depth + 1, "text", [string(caption)])
        w.prop(depth + 1, "textAlignment", ["<set>AlignCenter</set>"])
        if header_sizes is not None:
            w.prop(depth + 1, "font", font_xml(header_sizes[index], full=False))
        elif header_font == "family":
            w.prop(depth + 1, "font", font_xml(full=False))
        w.line(depth, "</column>")


def write_node(w, node, depth, in_tab_widget=False):
    if node.cls == "QGridLayout":
        w.line(depth, f'<layout class="QGridLayout" name="{node.name}">')
        write_settings(w, node, depth + 1, False)
        for child in node.children:
            w.line(depth + 1, '<item row="0" column="0">')
            write_node(w, child, depth + 2)
            w.line(depth + 1, "</item>")
        w.line(depth, "</layout>")
        return
    w.line(depth, f'<widget class="{node.cls}" name="{node.name}">')
    write_settings(w, node, depth + 1, in_tab_widget)
    for child in node.children:
        write_node(w, child, depth + 1, in_tab_widget=node.cls == "QTabWidget")
    w.line(depth, "</widget>")


def render():
    root = read_table()
    w = Writer()
    w.line(0, '<?xml version="1.0" encoding="UTF-8"?>')
    w.line(0, '<ui version="4.0">')
    w.line(1, f"<class>{root.name}</class>")
    write_node(w, root, 1)
    w.line(1, "<resources/>")
    w.line(1, "<connections/>")
    w.line(0, "</ui>")
    return "\n".join(w.lines) + "\n"


def main():
    text = render()
    if "--check" in sys.argv[1:]:
        if FORM.read_text(encoding="utf-8") != text:
            sys.exit(f"{FORM.name} is out of date: run python3 {pathlib.Path(__file__).name}")
        return
    FORM.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
