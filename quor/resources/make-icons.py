#!/usr/bin/env python3
"""Writes the toolkit's theme icons: one plain SVG per name for the light and the dark theme.

Run from this folder after changing a glyph; the SVGs are committed."""
import os

THEMES = {
    # foreground, muted foreground, accent
    "light": ("#414d68", "#8a94a6", "#0081ff"),
    "dark": ("#c0c6d4", "#7a8294", "#2b8cff"),
}
WARN, ERR, OK = "#ff9800", "#ff5736", "#18b450"

def monitor(fg, x=3, y=4, w=18, h=12):
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="1.5" fill="none" stroke="{fg}" stroke-width="1.6"/>'
            f'<path d="M{x + w / 2 - 3} {y + h + 4}h6M{x + w / 2} {y + h}v4" stroke="{fg}" stroke-width="1.6"/>')

def eye(c):
    return (f'<path d="M2 12s3.6-6 10-6 10 6 10 6-3.6 6-10 6S2 12 2 12z" fill="none" stroke="{c}" stroke-width="1.6"/>'
            f'<circle cx="12" cy="12" r="3" fill="{c}"/>')

def pointer(c):
    return f'<path d="M6 3l12 9-5.5 1 3 6.5-2.4 1.1-3-6.6L6 18z" fill="{c}"/>'

def chat(c):
    return f'<path d="M4 5h16v10H10l-4 4v-4H4z" fill="none" stroke="{c}" stroke-width="1.6" stroke-linejoin="round"/>'

def mic(c):
    return (f'<rect x="9" y="3" width="6" height="11" rx="3" fill="{c}"/>'
            f'<path d="M6 11a6 6 0 0 0 12 0M12 17v4M9 21h6" fill="none" stroke="{c}" stroke-width="1.6"/>')

def shot(c):
    return (f'<path d="M4 8h3l2-2h6l2 2h3v11H4z" fill="none" stroke="{c}" stroke-width="1.6" stroke-linejoin="round"/>'
            f'<circle cx="12" cy="13" r="3.2" fill="none" stroke="{c}" stroke-width="1.6"/>')

def record(c):
    return (f'<circle cx="12" cy="12" r="8.5" fill="none" stroke="{c}" stroke-width="1.6"/>'
            f'<circle cx="12" cy="12" r="4.5" fill="{c}"/>')

def trash(c):
    return (f'<path d="M5 7h14M10 4h4M7 7l1 13h8l1-13" fill="none" stroke="{c}" stroke-width="1.6" stroke-linejoin="round"/>'
            f'<path d="M10.5 10v7M13.5 10v7" stroke="{c}" stroke-width="1.4"/>')

def arrow(c, inward):
    head = "M16 6L7 15M7 9v6h6" if inward else "M8 15l9-9M11 6h6v6"
    return (f'<path d="{head}" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>'
            f'<path d="M4 20h16" stroke="{c}" stroke-width="1.6" stroke-linecap="round"/>')

def refresh(c):
    return (f'<path d="M19 12a7 7 0 1 1-2.05-4.95" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>'
            f'<path d="M19 3v5h-5" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>')

def link(c):
    return (f'<path d="M10 14l4-4M8.5 11.5l-2 2a3 3 0 0 0 4 4l2-2M15.5 12.5l2-2a3 3 0 0 0-4-4l-2 2" fill="none" '
            f'stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>')

def person(c):
    return (f'<circle cx="12" cy="12" r="10" fill="none" stroke="{c}" stroke-width="1.4"/>'
            f'<circle cx="12" cy="9.5" r="3.5" fill="{c}"/><path d="M5.5 18.5c1.5-3 4-4 6.5-4s5 1 6.5 4" fill="{c}"/>')

def circle_mark(color, mark):
    return f'<circle cx="12" cy="12" r="10" fill="{color}"/>' + mark

def glyphs(fg, muted, accent):
    white = "#ffffff"
    big_monitor = lambda extra: (f'<rect x="2" y="3" width="20" height="13" rx="1.5" fill="none" stroke="{fg}" stroke-width="1"/>'
                                 f'<path d="M9 20h6M12 16v4" stroke="{fg}" stroke-width="1"/>' + extra)
    return {
        "zim_warning": f'<path d="M12 2.5L22 20.5H2z" fill="{WARN}" stroke-linejoin="round"/>'
                       f'<path d="M12 9v6" stroke="{white}" stroke-width="2" stroke-linecap="round"/><circle cx="12" cy="17.5" r="1.1" fill="{white}"/>',
        "zim_info": circle_mark(accent, f'<path d="M12 11v6" stroke="{white}" stroke-width="2" stroke-linecap="round"/><circle cx="12" cy="7.5" r="1.2" fill="{white}"/>'),
        "zim_error": circle_mark(ERR, f'<path d="M8.5 8.5l7 7M15.5 8.5l-7 7" stroke="{white}" stroke-width="2" stroke-linecap="round"/>'),
        "zim_select": circle_mark(accent, f'<path d="M7 12.5l3.2 3.2L17 9" fill="none" stroke="{white}" stroke-width="2" stroke-linecap="round"/>'),
        "zim_circle": f'<circle cx="12" cy="12" r="6" fill="{ERR}"/>',
        "zim_copy": f'<rect x="8" y="8" width="12" height="12" rx="1.5" fill="none" stroke="{fg}" stroke-width="1.6"/>'
                    f'<path d="M16 5V4H4v12h1" fill="none" stroke="{fg}" stroke-width="1.6"/>',
        "zim_refresh": refresh(fg),
        "zim_reconnect": refresh(accent) + f'<circle cx="12" cy="12" r="2" fill="{accent}"/>',
        "zim_delete": trash(fg),
        "zim_selectDelete": trash(white),
        "zim_ingoing": arrow(fg, True),
        "zim_selectingoing": arrow(white, True),
        "zim_outgoing": arrow(fg, False),
        "zim_selectoutgoing": arrow(white, False),
        "zim_selectConnect": link(white),
        "zim_computer": monitor(fg),
        "zim_screen": f'<rect x="2" y="5" width="11" height="8" rx="1" fill="none" stroke="{fg}" stroke-width="1.5"/>'
                      f'<rect x="11" y="9" width="11" height="8" rx="1" fill="none" stroke="{fg}" stroke-width="1.5"/>',
        "zim_connect": pointer(muted),
        "zim_control": pointer(accent),
        "zim_view": eye(muted),
        "zim_onview": eye(accent),
        "zim_full": f'<path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5" fill="none" stroke="{fg}" stroke-width="1.8"/>',
        "zim_mini": f'<path d="M9 4v5H4M20 9h-5V4M15 20v-5h5M4 15h5v5" fill="none" stroke="{fg}" stroke-width="1.8"/>',
        "zim_main": big_monitor(f'<path d="M7 9.5h7M11 6.5l3 3-3 3" fill="none" stroke="{accent}" stroke-width="1.2"/>'
                                f'<circle cx="17" cy="9.5" r="1.5" fill="{accent}"/>'),
        "zim_off": big_monitor(f'<circle cx="12" cy="9.5" r="3.2" fill="none" stroke="{muted}" stroke-width="1"/>'
                               f'<path d="M12 5.5v4" stroke="{muted}" stroke-width="1"/>'),
        "zim_network": big_monitor(f'<circle cx="12" cy="9.5" r="3.5" fill="none" stroke="{muted}" stroke-width="0.9"/>'
                                   f'<path d="M8.5 9.5h7M12 6c-1.5 2-1.5 5 0 7M12 6c1.5 2 1.5 5 0 7" fill="none" stroke="{muted}" stroke-width="0.7"/>'
                                   f'<path d="M14.5 11.5l3 3M17.5 11.5l-3 3" stroke="{ERR}" stroke-width="1"/>'),
        "zim_connectfail": big_monitor(f'<path d="M9 11l2-2M13 9l2-2M10 7l1 1M13 11l1 1" stroke="{ERR}" stroke-width="1" stroke-linecap="round"/>'),
        "zim_noblack": f'<path d="M12 3l7 3v5c0 4.5-3 8-7 10-4-2-7-5.5-7-10V6z" fill="none" stroke="{muted}" stroke-width="1"/>'
                       f'<path d="M9 12h6" stroke="{muted}" stroke-width="1"/>',
        "zim_norecord": f'<circle cx="12" cy="12" r="8" fill="none" stroke="{muted}" stroke-width="1"/>'
                        f'<path d="M12 7.5V12l3 2" fill="none" stroke="{muted}" stroke-width="1"/>',
        "zim_teehanlaxreject": circle_mark(ERR, f'<path d="M6 13.5c3.5-3 8.5-3 12 0l-1.5 2-2.5-1v-2a8 8 0 0 0-4 0v2l-2.5 1z" fill="{white}"/>'),
        "zim_lightchat": chat(fg), "zim_lightvoice": mic(fg), "zim_lightscreenshot": shot(fg),
        "zim_lightRecordgscreen": record(fg),
        "onToolchat": chat(fg), "Toolchat": chat(accent),
        "onToolvoice": mic(fg), "Toolvoice": mic(accent),
        "onToolscreenshot": shot(fg),
        "onToolRecordgscreen": record(fg), "ToolRecordgscreen": record(ERR),
        "varx_task_pause": f'<circle cx="12" cy="12" r="10" fill="none" stroke="{fg}" stroke-width="1.4"/>'
                           f'<path d="M10 8v8M14 8v8" stroke="{fg}" stroke-width="2"/>',
        "varx_task_start": f'<circle cx="12" cy="12" r="10" fill="none" stroke="{fg}" stroke-width="1.4"/>'
                           f'<path d="M10 8l6 4-6 4z" fill="{fg}"/>',
        "varx_task_stop": f'<circle cx="12" cy="12" r="10" fill="none" stroke="{fg}" stroke-width="1.4"/>'
                          f'<path d="M9 9l6 6M15 9l-6 6" stroke="{fg}" stroke-width="1.8"/>',
        "fold": f'<path d="M9 5l7 7-7 7" fill="none" stroke="{fg}" stroke-width="2" stroke-linecap="round"/>',
        "quib_avatar": person(muted),
        "quib_solvane": big_monitor(f'<circle cx="12" cy="8" r="2.2" fill="{accent}"/>'
                                    f'<path d="M8.5 13.5c1-2 2.2-2.8 3.5-2.8s2.5.8 3.5 2.8" fill="{accent}"/>'),
        "velmo-remote-assistance": f'<rect x="1" y="1" width="22" height="22" rx="6" fill="{accent}"/>'
                                   f'<rect x="4.5" y="6" width="9" height="7" rx="1" fill="none" stroke="{white}" stroke-width="1.4"/>'
                                   f'<rect x="10.5" y="11" width="9" height="7" rx="1" fill="{accent}" stroke="{white}" stroke-width="1.4"/>',
        "orlet-file-manager": f'<path d="M3 6h7l2 2h9v11H3z" fill="{accent}"/><path d="M3 10h18" stroke="{white}" stroke-width="1" opacity="0.6"/>',
        "quor_titlebar_menu": f'<path d="M5 7h14M5 12h14M5 17h14" stroke="{fg}" stroke-width="1.6" stroke-linecap="round"/>',
        "quor_titlebar_min": f'<path d="M6 12h12" stroke="{fg}" stroke-width="1.6" stroke-linecap="round"/>',
        "quor_titlebar_max": f'<rect x="6" y="6" width="12" height="12" rx="1.5" fill="none" stroke="{fg}" stroke-width="1.6"/>',
        "quor_titlebar_normal": f'<rect x="5" y="8" width="10" height="10" rx="1.5" fill="none" stroke="{fg}" stroke-width="1.6"/>'
                                f'<path d="M9 5h8.5a1.5 1.5 0 0 1 1.5 1.5V15" fill="none" stroke="{fg}" stroke-width="1.6"/>',
        "quor_titlebar_close": f'<path d="M7 7l10 10M17 7L7 17" stroke="{fg}" stroke-width="1.6" stroke-linecap="round"/>',
        "quor_titlebar_fullscreen": f'<path d="M5 10V5h5M14 5h5v5M19 14v5h-5M10 19H5v-5" fill="none" stroke="{fg}" stroke-width="1.6"/>',
        "quor_password_show": eye(fg),
        "quor_password_hide": eye(fg) + f'<path d="M4 20L20 4" stroke="{fg}" stroke-width="1.6"/>',
    }

INDEX = """[Icon Theme]
Name={name}
Comment=Built-in icons of the toolkit ({name} theme)
Inherits=hicolor
Directories=icons

[icons]
Size=24
MinSize=8
MaxSize=1024
Type=Scalable
"""

here = os.path.dirname(os.path.abspath(__file__))
files = []
for theme, colours in THEMES.items():
    root = os.path.join(here, "icons", "nimbra", "builtin", theme)
    os.makedirs(os.path.join(root, "icons"), exist_ok=True)
    with open(os.path.join(root, "index.theme"), "w") as f:
        f.write(INDEX.format(name=theme))
    files.append(f"icons/nimbra/builtin/{theme}/index.theme")
    for name, body in sorted(glyphs(*colours).items()):
        with open(os.path.join(root, "icons", name + ".svg"), "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">'
                    + body + "</svg>\n")
        files.append(f"icons/nimbra/builtin/{theme}/icons/{name}.svg")

with open(os.path.join(here, "quor-icons.qrc"), "w") as f:
    f.write("<RCC>\n  <qresource prefix=\"/\">\n")
    for path in files:
        f.write(f"    <file>{path}</file>\n")
    f.write("  </qresource>\n</RCC>\n")
