#!/usr/bin/env python3
"""Writes the SVG sources of the live screen's pictures into this folder.

The SVGs are the sources of truth for the PNGs in resources/images (scripts/render-images
turns them into 1x and @2x PNGs). Edit the shapes here and run both scripts again.
Qt's SVG renderer knows SVG Tiny 1.2: gradients and paths, no filters.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "DejaVu Sans"
CJK = "WenQuanYi Micro Hei"
CYAN = "#a5fcfa"
ACCENT = "#4fd1cb"


def svg(name, w, h, body, defs=""):
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
            f'width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n<defs>{defs}</defs>\n{body}\n</svg>\n')
    with open(os.path.join(HERE, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(text)


def lin(id_, stops, x2=0, y2=1):
    s = "".join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>' for o, c, a in stops)
    return f'<linearGradient id="{id_}" x1="0" y1="0" x2="{x2}" y2="{y2}">{s}</linearGradient>'


def label(x, y, t, size=12, color="#e8edf2", weight="bold", family=FONT, anchor="middle"):
    return (f'<text x="{x}" y="{y}" font-family="{family}" font-size="{size}" font-weight="{weight}" '
            f'fill="{color}" text-anchor="{anchor}">{t}</text>')


# ---------------------------------------------------------------- backgrounds
def backgrounds():
    for name, h in (("home_meter_bg1", 381), ("home_meter_bg1-568h@2x", 475)):
        svg(name, 320, h,
            f'<rect width="320" height="{h}" fill="url(#g)"/>'
            f'<rect y="{h - 1}" width="320" height="1" fill="#0a0d12"/>',
            lin("g", [(0, "#252e3a", 1), (1, "#141a22", 1)]))
    for name, w in (("home_meter_bg_h", 480), ("home_meter_bg_h-568h@2x", 568)):
        svg(name, w, 320,
            f'<rect width="{w}" height="320" fill="url(#g)"/>'
            f'<rect x="4" y="60" width="{w - 8}" height="184" rx="12" fill="#0b161b" stroke="#33414f" stroke-width="2"/>',
            lin("g", [(0, "#252e3a", 1), (1, "#141a22", 1)]))
    # The meter panel: a bezel around a dark display; the display sits where the digits go.
    svg("home_meter_bg", 320, 203,
        '<rect x="6" y="6" width="308" height="191" rx="18" fill="#000" fill-opacity="0.35"/>'
        '<rect x="6" y="4" width="308" height="191" rx="18" fill="url(#bezel)" stroke="#465466" stroke-width="1"/>'
        '<rect x="14" y="20" width="288" height="165" rx="12" fill="#05090c"/>'
        '<rect x="16" y="22" width="284" height="161" rx="11" fill="url(#lcd)"/>'
        '<rect x="16" y="22" width="284" height="60" rx="11" fill="url(#gloss)"/>'
        '<rect x="26" y="74" width="264" height="1" fill="#a5fcfa" fill-opacity="0.10"/>',
        lin("bezel", [(0, "#3c4756", 1), (1, "#222a35", 1)])
        + lin("lcd", [(0, "#0f2a30", 1), (1, "#081419", 1)])
        + lin("gloss", [(0, "#ffffff", 0.07), (1, "#ffffff", 0)]))


# ---------------------------------------------------------------- meter keys
def key_rect(name, w, h, text, down, sub=None):
    top, bottom = ("#2a323d", "#1f262f") if down else ("#46525f", "#313a45")
    fg = ACCENT if down else "#eef2f5"
    dy = 1 if down else 0
    body = (f'<rect x="2" y="4" width="{w - 4}" height="{h - 6}" rx="10" fill="#000" fill-opacity="0.35"/>'
            f'<rect x="2" y="{2 + dy}" width="{w - 4}" height="{h - 6}" rx="10" fill="url(#k)" stroke="#58667a" stroke-width="1"/>'
            f'<rect x="8" y="{4 + dy}" width="{w - 16}" height="1" fill="#fff" fill-opacity="{0.06 if down else 0.18}"/>')
    if sub:
        # The second legend reads at 4.5:1 on the key's face where it lies, thin glyphs too.
        body += label(w / 2, h / 2 - 1 + dy, text, 12, fg) + label(w / 2, h / 2 + 13 + dy, sub, 10, "#d5dde5", "bold")
    else:
        body += label(w / 2, h / 2 + 4 + dy, text, 13, fg)
    svg(name, w, h, body, lin("k", [(0, top, 1), (1, bottom, 1)]))


def key_round(name, size, text, down):
    r = size / 2 - 3
    c = size / 2
    top, bottom = ("#2a323d", "#1f262f") if down else ("#4a5663", "#2e3640")
    fg = ACCENT if down else "#eef2f5"
    body = (f'<circle cx="{c}" cy="{c + 2}" r="{r}" fill="#000" fill-opacity="0.35"/>'
            f'<circle cx="{c}" cy="{c}" r="{r}" fill="url(#k)" stroke="#5d6b7f" stroke-width="1.2"/>'
            f'<circle cx="{c}" cy="{c}" r="{r - 5}" fill="none" stroke="{ACCENT if down else "#6b7a8e"}" stroke-opacity="0.5" stroke-width="1"/>'
            + label(c, c + 4.5, text, 12.5, fg))
    svg(name, size, size, body, lin("k", [(0, top, 1), (1, bottom, 1)]))


def record_key(name, w, h, down, stop=False, text=True):
    top, bottom = ("#a52a30", "#861f24") if down else ("#e5484d", "#c0343a")
    body = (f'<rect x="3" y="6" width="{w - 6}" height="{h - 9}" rx="{(h - 9) / 2}" fill="#000" fill-opacity="0.35"/>'
            f'<rect x="3" y="3" width="{w - 6}" height="{h - 9}" rx="{(h - 9) / 2}" fill="url(#k)" stroke="#f07a7e" stroke-opacity="0.6" stroke-width="1"/>')
    cy = 3 + (h - 9) / 2
    cx = w / 2 - (22 if text else 0)
    if stop:
        body += f'<rect x="{cx - 9}" y="{cy - 9}" width="18" height="18" rx="3" fill="#fff"/>'
    else:
        body += (f'<circle cx="{cx}" cy="{cy}" r="11" fill="none" stroke="#fff" stroke-width="2.5"/>'
                 f'<circle cx="{cx}" cy="{cy}" r="6" fill="#fff"/>')
    if text:
        body += label(cx + 20, cy + 5.5, "STOP" if stop else "REC", 15, "#fff", anchor="start")
    svg(name, w, h, body, lin("k", [(0, top, 1), (1, bottom, 1)]))


def keys():
    for down in (False, True):
        s = "_down" if down else ""
        key_rect("home_meter_button_range" + s, 74, 49, "RANGE", down)
        key_rect("home_meter_button_max" + s, 74, 49, "MAX/MIN", down)
        key_rect("home_meter_button_rel" + s, 74, 49, "REL", down, "Δ")
        key_rect("Home_Meter_Button_Peak" + ("_Down" if down else ""), 74, 49, "Hz/%", down, "PEAK")
        key_round("home_meter_button_mode" + s, 66, "MODE", down)
        key_round("home_meter_button_hold" + s, 65, "HOLD", down)
        record_key("home_meter_button_record" + s, 150, 69, down)
        record_key("Home_Meter_Button_Stop" + ("_Down" if down else ""), 150, 69, down, stop=True)
    record_key("home_meter_h_button_record", 64, 64, False, text=False)
    record_key("Home_Meter_H_Button_Stop", 64, 64, False, stop=True, text=False)


# ---------------------------------------------------------------- panel icons
def panel_icons():
    # digits / curve switch: a small round button with the other mode's symbol
    base = ('<circle cx="18" cy="18" r="16" fill="#0c1d22" stroke="#a5fcfa" stroke-opacity="0.55" stroke-width="1.5"/>')
    svg("home_meter_button_curve", 36, 36,
        base + '<path d="M8 22 L13 14 L18 20 L23 11 L28 17" fill="none" stroke="#a5fcfa" stroke-width="2.2" '
               'stroke-linecap="round" stroke-linejoin="round"/>')
    svg("home_meter_button_digital", 36, 36,
        base + label(18, 23, "8.8", 12, CYAN))
    svg("Meter_Buzzer", 24, 23,
        f'<path d="M4 9 H8 L13 5 V18 L8 14 H4 Z" fill="{CYAN}"/>'
        f'<path d="M16 8 Q19 11.5 16 15 M18.5 5.5 Q23 11.5 18.5 17.5" fill="none" stroke="{CYAN}" stroke-width="1.6" stroke-linecap="round"/>')
    svg("Meter_Diode", 28, 23,
        f'<path d="M2 11.5 H8 M20 11.5 H26" stroke="{CYAN}" stroke-width="1.8"/>'
        f'<path d="M8 4 L19 11.5 L8 19 Z" fill="{CYAN}"/>'
        f'<rect x="19" y="4" width="2.2" height="15" fill="{CYAN}"/>')
    svg("Meter_Lightning", 24, 23,
        '<path d="M12 1.5 L23 21 H1 Z" fill="#ffcc33" stroke="#b38600" stroke-width="1" stroke-linejoin="round"/>'
        '<path d="M13 6 L8.5 14 H12 L10.5 19 L15.5 11 H12 Z" fill="#1b1b1b"/>')


# ---------------------------------------------------------------- bars and menu
def bars():
    for name, a, b in (("home_tab_up_bg", "#2b3542", "#1c232d"), ("Home_Tab_Up_Bg2", "#8f2a30", "#5e171c")):
        svg(name, 320, 48,
            '<rect width="320" height="48" fill="url(#g)"/><rect y="47" width="320" height="1" fill="#0a0d12"/>'
            '<rect width="320" height="1" fill="#fff" fill-opacity="0.08"/>',
            lin("g", [(0, a, 1), (1, b, 1)]))
    svg("ZOVA_Tab_Down_Bg", 320, 54,
        '<rect width="320" height="54" fill="url(#g)"/><rect width="320" height="1" fill="#3a4656"/>',
        lin("g", [(0, "#1f2731", 1), (1, "#151b22", 1)]))
    svg("button_bg", 59, 31,
        '<rect x="0.5" y="0.5" width="58" height="30" rx="8" fill="url(#g)" stroke="#6b7a8e" stroke-width="1"/>',
        lin("g", [(0, "#4a5665", 1), (1, "#333c48", 1)]))
    svg("Button_Save", 59, 31,
        '<rect x="0.5" y="0.5" width="58" height="30" rx="8" fill="url(#g)" stroke="#7fe3de" stroke-width="1"/>',
        lin("g", [(0, "#2fa39d", 1), (1, "#1f7a75", 1)]))
    for name, up in (("home_meter_menu_icon_down", False), ("home_meter_menu_icon_up", True)):
        d = "M11 14 L18 21 L25 14" if not up else "M11 21 L18 14 L25 21"
        svg(name, 36, 36,
            '<circle cx="18" cy="18" r="15" fill="#ffffff" fill-opacity="0.08" stroke="#ffffff" stroke-opacity="0.25"/>'
            f'<path d="{d}" fill="none" stroke="#eef2f5" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/>')

    def menu_icon(name, glyph, down):
        ring = ACCENT if down else "#6b7a8e"
        fill = "#1d3b40" if down else "#2e3844"
        svg(name, 44, 44,
            f'<circle cx="22" cy="22" r="20" fill="{fill}" stroke="{ring}" stroke-width="1.5"/>' + glyph(ACCENT if down else "#eef2f5"))

    blue = lambda c: (f'<path d="M16 15 L28 27 L22 33 V11 L28 17 L16 29" fill="none" stroke="{c}" '
                      'stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>')
    bell = lambda c: (f'<path d="M14 28 H30 L28 25 V20 Q28 13.5 22 13 Q16 13.5 16 20 V25 Z" fill="{c}"/>'
                      f'<circle cx="22" cy="31" r="2.6" fill="{c}"/><rect x="21" y="10" width="2" height="3" fill="{c}"/>')
    voice = lambda c: (f'<path d="M12 19 H17 L23 14 V30 L17 25 H12 Z" fill="{c}"/>'
                       f'<path d="M26 18 Q29 22 26 26 M28.5 15 Q34 22 28.5 29" fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round"/>')

    def gear(c):
        teeth = "".join(f'<rect x="20.3" y="10" width="3.4" height="6" fill="{c}" transform="rotate({a} 22 22)"/>'
                        for a in range(0, 360, 45))
        return teeth + f'<circle cx="22" cy="22" r="8" fill="{c}"/><circle cx="22" cy="22" r="3.5" fill="#2e3844"/>'

    for base, glyph in (("Blue", blue), ("Alarm", bell), ("Voice", voice), ("Setting", gear)):
        menu_icon(f"Home_Meter_Menu_Icon_{base}", glyph, False)
        menu_icon(f"Home_Meter_Menu_Icon_{base}_Down", glyph, True)

    # The status pills carry words: one picture per language, picked through the tables.
    for suffix, link, on, fam in (("", "LINK", "ON", FONT), ("_zh", "连接", "开", CJK)):
        svg(f"Home_Ment_Bluttooth{suffix}", 88, 18,
            '<rect x="0.5" y="0.5" width="87" height="17" rx="8.5" fill="#0c1d22" stroke="#4fd1cb" stroke-opacity="0.7"/>'
            '<path d="M9 6 L15 12 L12 15 V3 L15 6 L9 12" fill="none" stroke="#4fd1cb" stroke-width="1.4" stroke-linejoin="round"/>'
            + label(50, 13, link, 10, "#4fd1cb", "bold", fam))
        svg(f"Home_Ment_Bell{suffix}", 50, 16,
            '<rect x="0.5" y="0.5" width="49" height="15" rx="7.5" fill="#3d3210" stroke="#ffcc33" stroke-width="1"/>'
            '<path d="M8 11 H16 L15 9.5 V7 Q15 3.8 12 3.5 Q9 3.8 9 7 V9.5 Z" fill="#ffcc33"/><circle cx="12" cy="12.5" r="1.3" fill="#ffcc33"/>'
            + label(32, 11.5, on, 9.5, "#ffd84d", "bold", fam))


# ---------------------------------------------------------------- tab bar
def tabs():
    def history(c):
        return (f'<circle cx="40" cy="19" r="10" fill="none" stroke="{c}" stroke-width="2"/>'
                f'<path d="M40 13 V19 L44 22" fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round"/>')

    def project(c):
        return (f'<path d="M29 12 H37 L39 15 H51 V27 H29 Z" fill="none" stroke="{c}" stroke-width="2" stroke-linejoin="round"/>')

    def tool(c):
        return (f'<path d="M31 27 L41 17" stroke="{c}" stroke-width="3" stroke-linecap="round"/>'
                f'<circle cx="44" cy="14" r="5" fill="none" stroke="{c}" stroke-width="2"/>'
                f'<path d="M44 14 L49 9" stroke="#171d25" stroke-width="3"/>')

    def more(c):
        return "".join(f'<circle cx="{x}" cy="19" r="2.6" fill="{c}"/>' for x in (32, 40, 48))

    for base, glyph, en, zh in (("History", history, "History", "历史"), ("Engineer", project, "Projects", "项目"),
                                ("Tool", tool, "Tools", "工具"), ("More", more, "More", "更多")):
        for down in (False, True):
            c = ACCENT if down else "#9aa7b4"
            bg = '<rect x="6" y="3" width="68" height="44" rx="10" fill="#4fd1cb" fill-opacity="0.10"/>' if down else ""
            for suffix, text, fam in (("", en, FONT), ("_zh", zh, CJK)):
                svg(f"Home_Ment_{base}_Bg{suffix}" + ("_Down" if down else ""), 80, 50,
                    bg + glyph(c) + label(40, 43, text, 10, c, "bold", fam))


# ---------------------------------------------------------------- statistics charts
def chart_pictures():
    # Backdrop of the multi-line statistics chart: the live display's glass, so the white
    # grid and the curves read as on the meter panel.
    svg("char_bg", 281, 200,
        '<rect width="281" height="200" fill="url(#lcd)"/>'
        '<rect width="281" height="70" fill="url(#gloss)"/>'
        '<rect x="0.5" y="0.5" width="280" height="199" fill="none" stroke="#33414f" stroke-width="1"/>',
        lin("lcd", [(0, "#0f2a30", 1), (1, "#081419", 1)])
        + lin("gloss", [(0, "#ffffff", 0.06), (1, "#ffffff", 0)]))
    # The point marker: a bright dot in a soft halo, centred in its 19 x 19 square.
    svg("home_meter_button_curve_dian", 19, 19,
        f'<circle cx="9.5" cy="9.5" r="8.5" fill="{CYAN}" fill-opacity="0.18"/>'
        f'<circle cx="9.5" cy="9.5" r="4.6" fill="{ACCENT}" stroke="#ffffff" stroke-width="1.4"/>')


backgrounds()
chart_pictures()
keys()
panel_icons()
bars()
tabs()
