#!/usr/bin/env python3
"""Lists Persian words in the code's string literals that lack a zero-width non-joiner.

Usage: zwnj-scan.py [ROOT ...] [--exclude PATH ...] [--quiet]

ROOT defaults to app_module/ and agent/ beside this script's folder. Looks in
.cpp, .h and .json files for words written glued where Persian spelling puts
the non-joiner (U+200C), or a plain space where it belongs:
  - the plural "ها"/"های" after a letter that joins ("سفارشها", "مجموعههای");
  - "می"/"نمی" before a verb ("میشود", "نمی توان");
  - a word ending in a silent "ه" before "ای", "ام", "اش", "اند"... ("دقیقهای", "شدهاند");
  - compounds ("آمادهسازی", "دستهبندی", "راهاندازی", "ثبتشده", "پیشفرض").
A stem ending in a letter that never joins the next ("منوها", "میزها") reads
the same either way and is not listed. Words that really end or start with
these letters ("تنها", "میزان", "ابهام") are on the allow-list below.
Prints "path:line: word -> suggestion (rule)" and a count; exits 0 (a report).
"""
import argparse
import os
import re
import sys

ZWNJ = "\u200c"
# Letters after which the next letter is not joined: a non-joiner changes nothing there.
NON_JOINING = set("اآأإدذرزژوؤۀةء")
LETTERS = "\u0621-\u063a\u0641-\u064a\u067e\u0686\u0698\u06a9\u06af\u06cc\u06c0"
WORD = re.compile(f"[{LETTERS}\u064b-\u0652]+")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
EXTENSIONS = {".cpp", ".h", ".json"}

PLURAL = ("هایشان", "هایتان", "هایمان", "هایی", "هایش", "هایم", "هایت", "های", "ها")
AFTER_SILENT_HE = ("ایی", "ای", "ام", "اش", "ایم", "اید", "اند")
# Present stems that "می"/"نمی" stand before.
VERB_STEMS = (
    "شو", "کن", "تو", "خواه", "ده", "گیر", "آی", "آ", "رس", "دان", "بین", "بین", "گذار", "گذر", "رو", "زن",
    "ساز", "شناس", "گرد", "مان", "یاب", "پذیر", "فرست", "خور", "نویس", "پرداز", "کش", "بر", "دار", "گوی",
    "گو", "آور", "افت", "افز", "ریز", "پوش", "چین", "سپار", "نشین", "خوان", "بند", "باش", "پرس", "چرخ",
    "فهم", "ارز", "انداز", "کاه", "پیوند", "سوز", "لغز", "بخش", "کوش", "نما", "گشا", "ترس", "جوی", "شمار",
    "خر", "فروش", "آموز", "ماند", "نهد", "گذاشت", "کرد", "شد", "خواست", "توانست", "رفت", "آمد", "داد", "زد",
)
# Compounds whose second part follows a joined letter.
COMPOUND_TAILS = ("سازی", "بندی", "اندازی", "گذاری", "ریزی", "کننده", "ترین", "نشده", "شده")
COMPOUNDS = {
    "پیشفرض": "پیش‌فرض", "پیشنمایش": "پیش‌نمایش", "پیشنویس": "پیش‌نویس", "پسزمینه": "پس‌زمینه",
    "بهروزرسانی": "به‌روزرسانی", "بهروز": "به‌روز", "بیصدا": "بی‌صدا", "بینام": "بی‌نام",
    "پیشپرداخت": "پیش‌پرداخت", "همزمان": "هم‌زمان", "پیشخوان": None, "پیشنهاد": None,
}
# Words that really have these letters where the rules look.
ALLOW = {
    "تنها", "تنهایی", "تنهای", "رها", "رهای", "بها", "بهای", "نهایی", "نهایت", "آنها", "اینها", "ها", "های",
    "میز", "میزی", "میزان", "میزبان", "میان", "میانه", "میانی", "میانگین", "میوه", "میلیون", "میلیارد",
    "میلی", "میل", "میهمان", "میراث", "میدان", "مینی", "میکس", "میکرو", "میگو", "میم", "میهن", "میش",
    "میخ", "میعاد", "میلاد", "میلادی", "میکروفون", "میرزا", "میگرن", "میکسر", "میانبر", "میزهای",
    "ابهام", "الهام", "سهام", "اتهام", "اشتباه", "بهترین", "بیشترین", "کمترین", "مهمترین", "برترین",
    "بزرگترین", "کوچکترین", "نزدیکترین", "دورترین", "جدیدترین", "قدیمیترین", "سریعترین",
    "گاهی", "آگاهی", "درگاهی", "نگاهی", "پگاهی", "کوتاهی", "سپاهی", "گواهی", "ماهی", "راهی", "شاهی",
    "تباهی", "سیاهی", "نهاد", "نهادن", "نهان", "نهایتا", "نهار", "ویترین",
}


def spell(word):
    """The word as spelled with every non-joiner it wants ("دستهبندیها" -> "دسته‌بندی‌ها"), and the first rule."""
    found = rule_of(word)
    if not found:
        return None
    parts = found[0].split(ZWNJ)
    fixed = ZWNJ.join((spell(p) or (p, None))[0] for p in parts)
    return fixed, found[1]


def rule_of(word):
    """The spelling a word wants, and why; None when it is fine as it is."""
    if word in ALLOW or len(word) < 3:
        return None
    if word in COMPOUNDS:
        return (COMPOUNDS[word], "compound") if COMPOUNDS[word] else None
    for tail in COMPOUND_TAILS:
        stem = word[: -len(tail)]
        if word.endswith(tail) and len(stem) >= 2 and stem[-1] not in NON_JOINING:
            if tail == "ترین" and word in ALLOW:
                return None
            return stem + ZWNJ + tail, "compound"
    for prefix in ("نمی", "می"):
        rest = word[len(prefix):]
        if word.startswith(prefix) and len(rest) >= 2 and rest.startswith(VERB_STEMS):
            return prefix + ZWNJ + rest, "verb prefix"
    for suffix in PLURAL:
        stem = word[: -len(suffix)]
        if word.endswith(suffix) and len(stem) >= 2 and stem[-1] not in NON_JOINING:
            return stem + ZWNJ + suffix, "plural"
    for suffix in PLURAL:
        # A plural after a letter that never joins ("منوهای", "کارهای") is spelled right.
        if word.endswith(suffix) and len(word) - len(suffix) >= 2:
            return None
    for suffix in AFTER_SILENT_HE:
        stem = word[: -len(suffix)]
        if word.endswith(suffix) and len(stem) >= 3 and stem[-1] == "ه":
            return stem + ZWNJ + suffix, "after silent he"
    return None


SPACED_VERB = re.compile("(?<![" + LETTERS + "])(ن?می) ((?:" + "|".join(VERB_STEMS) + ")[" + LETTERS + "]*)")


def findings_in(text):
    """(word, suggestion, rule) for each misspelling in one literal."""
    out = []
    for m in SPACED_VERB.finditer(text):
        out.append((m.group(0), m.group(1) + ZWNJ + m.group(2), "verb prefix, spaced"))
    for piece in text.split(ZWNJ):
        # Only whole words: a word cut by a non-joiner is already spelled with one.
        for m in WORD.finditer(piece):
            start, end = m.span()
            cut_before = start == 0 and piece is not text.split(ZWNJ)[0]
            if cut_before:
                continue
            word = m.group(0)
            found = rule_of(word)
            if found:
                out.append((word, found[0], found[1]))
    return out


def scan(roots, excluded):
    for root in roots:
        for folder, dirs, files in os.walk(root):
            dirs[:] = sorted(d for d in dirs if d not in {"build", ".git", "node_modules", "3rdparty"})
            for name in sorted(files):
                path = os.path.join(folder, name)
                if os.path.splitext(name)[1] not in EXTENSIONS:
                    continue
                if any(os.path.abspath(path).startswith(os.path.abspath(e)) for e in excluded):
                    continue
                try:
                    with open(path, encoding="utf-8") as f:
                        lines = f.readlines()
                except (UnicodeDecodeError, OSError):
                    continue
                for number, line in enumerate(lines, 1):
                    for literal in LITERAL.finditer(line):
                        for word, suggestion, why in findings_in(literal.group(1)):
                            yield path, number, word, suggestion, why


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser()
    ap.add_argument("roots", nargs="*", default=[os.path.join(repo, "app_module"), os.path.join(repo, "agent")])
    ap.add_argument("--exclude", nargs="*", default=[])
    ap.add_argument("--quiet", action="store_true", help="print the count only")
    args = ap.parse_args()
    count = 0
    for path, number, word, suggestion, why in scan(args.roots, args.exclude):
        count += 1
        if not args.quiet:
            print(f"{os.path.relpath(path, repo)}:{number}: {word} -> {suggestion} ({why})")
    print(f"found: {count}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
