#!/usr/bin/env python3
"""Lists the quoted Persian texts of the design documents that the code does not hold.

Usage: persian-text-check.py DOCS_DIR [--subsystems 3,4,5,...] [--code DIR ...]

A text matches when the code holds it with or without zero-width non-joiners,
since the documents carry none; adjacent string literals count as one text.
Texts that stay different on purpose are listed in KEPT_DIFFERENT with the
reason, and not reported. Texts of Parts (or pieces of Parts) that later
issues build are listed in LATER with the reason, and reported apart from the
missing ones. Prints one line per missing text, grouped by section, then the
kept and later lists and the counts; exits 0 (a report, not a gate).
"""
import argparse
import os
import re
import sys

ZWNJ = "\u200c"
PERSIAN = re.compile(r"[\u0600-\u06FF]")
SECTION = re.compile(r"^# Part (\d+)\.(\d+)\b.*$", re.M)
QUOTED = re.compile(r"\"([^\"\n]{1,400})\"|\u201c([^\u201d\n]{1,400})\u201d")
LATIN_GLOSS = re.compile(r"\s*\([^)\u0600-\u06FF]*[A-Za-z][^)\u0600-\u06FF]*\)|\s*/\s*[A-Za-z][A-Za-z ]*")
ADJACENT = re.compile(r'"[ \t]*\n?[ \t]*(?:u8|u|L)?"')
CODE_EXT = {".cpp", ".h", ".hpp", ".qml", ".json", ".js", ".py", ".txt", ".md"}


# Texts of the documents that the screens show otherwise on purpose, and why.
KEPT_DIFFERENT = {
    "ساعات کاری شعبه": "the branch's name follows, and names that already begin with the word (\"شعبه مرکزی\") are not given it twice: \"ساعات کاری شعبه مرکزی\"",
    "قیمت در شعبه": "the branch's name follows, and names that already begin with the word (\"شعبه مرکزی\") are not given it twice: \"قیمت در شعبه مرکزی\"",
    "سفارش ·": "a dot beside digits reads as zero; the Persian comma separates",
    "گروه •": "a dot beside digits reads as zero; the tables' count line reads \"۲ گروه، ۱۲ میز\"",
    "هنوز فعالیتی ثبت نشده است.": "the staff actions are shown only in the waiter's history tab, which says \"هنوز فعالیت یا سفارشی برای این جلسه ثبت نشده است.\" when there are none, so the timeline is never drawn empty",
    "چاپگرهای اختصاصی این گروه میز (0..N)": "the heading ends in the count of assignments in Persian digits (\"(۰)\")",
    "۱ نسخه": "written from the copies number at run time (\"%1 نسخه\")",
    "۲ نسخه": "written from the copies number at run time (\"%1 نسخه\")",
    "۳ نسخه": "written from the copies number at run time (\"%1 نسخه\")",
    "۴ نسخه": "written from the copies number at run time (\"%1 نسخه\")",
    "۵ نسخه": "written from the copies number at run time (\"%1 نسخه\")",
    "تحویل شده •": "a bullet before the count of orders under way reads as a zero; the Persian comma separates",
    "تور راهنما (اولویت ۴: Low)": "the simulation's tutorial step runs only with guided tutorials switched on; they are off, so its answer comes at once, as the Part allows",
    "این تور پس از بسته شدن تمام برگهها و بدون هیچ برخوردی ظاهر شده است!": "the simulation's tutorial step runs only with guided tutorials switched on; they are off, so its answer comes at once, as the Part allows",
    "فراخوانی ابزار": "part of a pattern that strips a tool call from a reply (any spacing between its words), never shown",
    "دستگاه به شبکه متصل نیست.": "a push found offline keeps its rows queued rather than failing them",
    "۹۰ روز": "written from the period's number of days at run time",
    "خطا در برقراری ارتباط با سرور (": "the message reaches toasts: the method, the address and the library's English "
        "text stay in the error's data for the log and reports, and the screen says what to do "
        "(\"خطا در برقراری ارتباط با سرور. اتصال اینترنت را بررسی کنید.\")",
    "خطای شبکه نامشخص:": "the message reaches toasts and the library's own text is English; it stays in the error's "
        "data for the log, and the screen reads \"خطای شبکه نامشخص. دوباره تلاش کنید.\"",
    "مثلاً: 250000": "Latin digits on a screen; the hint is written in Persian digits",
    "(?:Order #?|سفارش #?|سفارش شماره\\s*)([\\d\\u06F0-\\u06F9]+)":
        "an order-number pattern, not a screen text; written [0-9\\x{06F0}-\\x{06F9}] since Qt's \\d also takes "
        "other scripts' digits, which the order number never holds",
    "<packs> بسته · <icons> آیکون": "a dot beside digits reads as zero; the Persian comma separates",
    "<kilobytes> کیلوبایت • <EXTENSION>": "a dot beside digits reads as zero; the Persian comma separates",
    "مثال: 35000": "Latin digits on a screen; the hint is written in Persian digits",
    "مثال: 150000": "Latin digits on a screen; the hint is written in Persian digits",
    "مثال: ۲۵.۵": "a Latin point between Persian digits; the hint writes the Persian decimal mark "
        "(\"مثال: ۲۵٫۵\"), as the sheet's price and counted stock read",
    "درصد تخفیف (مثال: 20)": "Latin digits on a screen; the label is written in Persian digits (\"مثال: ۲۰\")",
    "مثال: 50000": "Latin digits on a screen; the condition's amount hint is written in Persian digits",
    "مثال: 2": "Latin digits on a screen; the condition's count hint is written in Persian digits",
    "گام ۱ از ۳ • دامنه اختصاصی": "a dot beside digits reads as zero; the Persian comma separates",
    "گام ۲ از ۳ • نماد اینماد": "a dot beside digits reads as zero; the Persian comma separates",
    "گام ۳ از ۳ • درگاه پرداخت": "a dot beside digits reads as zero; the Persian comma separates",
    "کد اتصال (۶ رقمی)": "the pairing code has letters as well as digits (\"AB12CD\"); the field says \"کد اتصال\"",
    "پورت ۹۵۰۰ • چاپ با سرعت بالا بدون نیاز به اینترنت":
        "a dot beside digits reads as zero; the Persian comma separates (\"پورت ۹۵۰۰، چاپ ...\")",
    "بسته کدهای QR منوی دیجیتال (<n> عدد)":
        "the desktop saves the archive through a save dialog; there is no share panel to carry a message",
    "تایید مجوز نصب": "the bar's label while an installer waits for install permission; no installer of this "
        "desktop asks for it (the Windows one never does, nor the Linux update helper), so the state never arises",
    "پرداخت نقدی - تسویه شده": "the modern barcode receipt's stand-in for a missing payment status: a printed receipt "
        "would mark an order of unknown payment as paid in cash and settled, so the line is left out when the "
        "payload has no status",
}

# Texts that later issues build, and why: (Part, text), or (Part, None) for
# every text of that Part.
LATER = {
    ("4.120", "آزمایشگاه توسعه: شبیهسازی بروزرسانی"):
        "the splash's developer update sheet (a development build only); its three previews stand on the "
        "settings page's developer cards, the splash's long press that opens them is not built yet",
    ("17.109", "قانون چاپ بر روی هاب دسکتاپ یافت نشد یا حذف نگردید."):
        "on this desktop the hub's print rules go to the cloud and its local store holds only its workers' "
        "rules, so a delete made only on the hub would refuse every cloud rule; it comes with the hub's whole "
        "rule path",
}


def normalise(text: str) -> str:
    # Arabic and Persian forms of yeh and kaf are the same letter to a reader.
    return (text.replace(ZWNJ, "").replace("\u064a", "\u06cc").replace("\u0643", "\u06a9")
            .replace("\u00a0", " "))


def present(text: str, code: str) -> bool:
    # A template's placeholders ("{count}", "<total>") are filled at run time: its fixed
    # pieces must each be there.
    pieces = [p.strip() for p in re.split(r"\{[^}]*\}|<[^<>\n]*>", text)]
    pieces = [p for p in pieces if PERSIAN.search(p)]
    if all(p in code for p in pieces):
        return True
    # A name in guillemets ("بخش «ثبت سفارش» را") may be filled in by the code ("«%1»").
    named = [p for p in re.split(r"(?<=«)[^»]*(?=»)", text) if PERSIAN.search(p)]
    return len(named) > 1 and all(p.strip() in code for p in named)


def code_text(roots):
    chunks = []
    for root in roots:
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d not in {"build", ".git", "node_modules", "3rdparty"}]
            for name in files:
                if os.path.splitext(name)[1] in CODE_EXT:
                    try:
                        with open(os.path.join(folder, name), encoding="utf-8") as f:
                            chunks.append(f.read())
                    except (UnicodeDecodeError, OSError):
                        pass
    # Adjacent literals ("part one " "part two", often across lines) are one text.
    return normalise(ADJACENT.sub("", "\n".join(chunks)))


def sections(docs_dir, wanted):
    for name in sorted(os.listdir(docs_dir)):
        if not name.endswith(".md"):
            continue
        with open(os.path.join(docs_dir, name), encoding="utf-8") as f:
            text = f.read()
        marks = list(SECTION.finditer(text))
        for i, m in enumerate(marks):
            if int(m.group(1)) not in wanted:
                continue
            end = marks[i + 1].start() if i + 1 < len(marks) else len(text)
            yield name, f"{m.group(1)}.{m.group(2)}", text[m.start():end]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(here)
    ap = argparse.ArgumentParser()
    ap.add_argument("docs")
    ap.add_argument("--subsystems", default="3,4,5,6,7,8,9,17")
    ap.add_argument("--code", nargs="*",
                    default=[os.path.join(repo, d) for d in ("app_module", "agent", "runner", "shared")])
    args = ap.parse_args()
    wanted = {int(s) for s in args.subsystems.split(",") if s.strip()}
    code = code_text(args.code)
    missing = 0
    kept = []
    seen = set()
    kept_keys = {normalise(k): k for k in KEPT_DIFFERENT}
    later_keys = {(part, normalise(t) if t else None): why for (part, t), why in LATER.items()}
    later = []
    for doc, number, body in sections(args.docs, wanted):
        lines = []
        for m in QUOTED.finditer(body):
            quoted = (m.group(1) or m.group(2)).strip()
            if not PERSIAN.search(quoted):
                continue
            key = normalise(quoted)
            if present(key, code) or (number, key) in seen:
                continue
            seen.add((number, key))
            if key in kept_keys:
                kept.append((number, kept_keys[key]))
                continue
            why_later = later_keys.get((number, key)) or later_keys.get((number, None))
            if why_later:
                later.append((number, quoted, why_later))
                continue
            # An English gloss ("(Dine-in)", "/ Track ID") is left off the screens.
            bare = LATIN_GLOSS.sub("", key).strip()
            if bare != key and PERSIAN.search(bare) and present(bare, code):
                kept.append((number, quoted))
                continue
            lines.append(quoted)
        if lines:
            print(f"{number} ({doc}):")
            for line in lines:
                print(f"  \"{line}\"")
            missing += len(lines)
    if kept:
        print("kept different on purpose:")
        for number, text in kept:
            why = KEPT_DIFFERENT.get(text, "an English word on a screen, left off")
            print(f"  {number} \"{text}\": {why}")
    if later:
        print("left for later issues:")
        for number, text, why in later:
            print(f"  {number} \"{text}\": {why}")
    print(f"later: {len(later)}")
    print(f"missing: {missing}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
