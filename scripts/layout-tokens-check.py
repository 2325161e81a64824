#!/usr/bin/env python3
"""Fails when a screen sets a layout margin or gap from a literal number.

Margins and gaps come from AppSpacing (0 aside). The few places listed below
keep a number on purpose: room left for a floating bar or button, a one pixel
inset inside a drawn frame, a head that clears a painted picture.
"""
import re
import subprocess
import sys

ROOTS = ["app_module/features", "app_module/shared"]
CALL = re.compile(r"\b(setContentsMargins|setSpacing|setHorizontalSpacing|setVerticalSpacing)\(")

# path -> the statements there that may keep a number (as written, spaces trimmed).
ALLOWED = {
    # room under the list for the floating buttons and the bottom bar
    "app_module/features/delivery/presentation/delivery_management_page.cpp": [
        "lv->setContentsMargins(0, AppSpacing::md, 0, 96);"],
    "app_module/features/displays/presentation/display_detail_page.cpp": [
        "footer_->layout()->setContentsMargins(AppSpacing::lg, AppSpacing::sm, AppSpacing::lg, phone ? 104 : AppSpacing::md);"],
    "app_module/features/inventory/presentation/inventory_cards.cpp": [
        "v->setContentsMargins(AppSpacing::lg, top, AppSpacing::lg, 108);",
        "l->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, 80);",
        "layout()->setContentsMargins(side + AppSpacing::lg, 0, side + AppSpacing::lg, 80);"],
    "app_module/features/modifiers/presentation/modifier_detail_pages.cpp": [
        "body->setContentsMargins(0, AppSpacing::sm, 0, 92);"],
    "app_module/features/modifiers/presentation/modifier_library_page.cpp": [
        "groupBody_->setContentsMargins(0, AppSpacing::md, 0, 92);"],
    "app_module/features/orders/presentation/place_order/place_order_page.cpp": [
        "layout()->setContentsMargins(0, 0, 0, underNavigation ? 108 : 0);"],
    "app_module/features/orders/presentation/place_order/place_order_cart_panel.cpp": [
        "menuList_->setContentsMargins(0, 0, 0, cartOpen_ && !cartBeside_ ? cartPanel_->sizeHint().height() + 8 : 0);"],
    "app_module/features/qr_codes/presentation/qr_studio_page.cpp": [
        "body_->setContentsMargins(AppSpacing::md, AppSpacing::sm, AppSpacing::md, 96);"],
    "app_module/features/waiter/presentation/waiter_floor_page.cpp": [
        "cv->setContentsMargins(0, 0, 0, 92);"],
    # a one pixel inset inside a drawn border
    "app_module/features/assistant/presentation/ai_action_cards.cpp": [
        "col->setContentsMargins(1, 1, 1, AppSpacing::sm);"],
    "app_module/features/desktop/presentation/desktop_tray_popup_view.cpp": [
        "column->setContentsMargins(1, 1, 1, 1);"],
    "app_module/features/foods/presentation/food_image_gallery_picker.cpp": [
        "stripRow->setContentsMargins(0, 1, 0, 1);"],
    "app_module/features/staff/presentation/role_form_sheet.cpp": [
        "tag->setContentsMargins(AppSpacing::s, 1, AppSpacing::s, 1);"],
    # text that starts below or beside a painted picture or mark
    "app_module/features/app_update/presentation/update_views.cpp": [
        "column->setContentsMargins(28, 28, 28, AppSpacing::xxl);"],
    "app_module/features/dashboard/presentation/dashboard_catalog_launchpad_card.cpp": [
        "column->setContentsMargins(AppSpacing::lg, 96, AppSpacing::lg, AppSpacing::lg);",
        "column->setContentsMargins(AppSpacing::lg, 96 + (lines - 1) * 32, AppSpacing::lg, AppSpacing::lg);"],
    "app_module/features/dashboard/presentation/simulation_card.cpp": [
        "column->setContentsMargins(AppSpacing::lg, 72, AppSpacing::lg, AppSpacing::lg);"],
    "app_module/features/orders/presentation/orders_list_page.cpp": [
        "column_->setContentsMargins(0, wide ? 40 : 28, 0, 0);"],
    "app_module/features/orders/presentation/order_status_timeline.cpp": [
        "texts->setContentsMargins(0, AppSpacing::s, 0, i == count_ - 1 ? 0 : AppSpacing::lg);"],
    "app_module/features/printers/presentation/print_route_setup_sheet.cpp": [
        "box->setContentsMargins(0, 48, 0, 48);"],
    "app_module/features/venues/presentation/venue_domain_gateway_sheet.cpp": [
        "h->setContentsMargins(40, AppSpacing::m, AppSpacing::md, AppSpacing::m);",
        "h->setContentsMargins(AppSpacing::md, AppSpacing::m, 40, AppSpacing::m);",
        "row->setContentsMargins(rtl ? AppSpacing::md : 42, AppSpacing::m, rtl ? 42 : AppSpacing::md, AppSpacing::m);"],
    "app_module/features/waiter/presentation/waiter_launch_card.cpp": [
        "layout()->setContentsMargins(picture + 8, AppSpacing::md, AppSpacing::lg, AppSpacing::md);",
        "layout()->setContentsMargins(AppSpacing::lg, AppSpacing::md, picture + 8, AppSpacing::md);"],
    "app_module/shared/components/navigation/app_floating_sidebar.cpp": [
        "hl->setContentsMargins(AppSpacing::lg, 16 + 8, AppSpacing::lg, AppSpacing::lg);"],
    "app_module/shared/components/unauthorized_page_view.cpp": [
        "col->setContentsMargins(AppSpacing::xxl, 48, AppSpacing::xxl, 48);"],
}


def arguments(text, start):
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
    return text[start + 1:]


def has_literal(args):
    args = re.sub(r"AppSpacing::\w+", "", args)
    # numbers compared in a condition are not sizes
    args = re.sub(r"(==|!=|<=|>=|<|>)\s*\d+", "", args)
    args = re.sub(r"\d+\s*(==|!=|<=|>=|<|>)", "", args)
    return re.search(r"(?<![\w.:])[1-9][0-9]*(?![\w.])", args) is not None


def main():
    out = subprocess.run(["git", "grep", "-n", "-E", r"set(Contents)?Margins\(|set(Horizontal|Vertical)?Spacing\(",
                          "--", *ROOTS], capture_output=True, text=True, check=False).stdout
    bad = []
    for line in out.splitlines():
        path, number, code = line.split(":", 2)
        if code.lstrip().startswith("//"):
            continue
        for m in CALL.finditer(code):
            if not has_literal(arguments(code, m.end() - 1)):
                continue
            if code.strip() in ALLOWED.get(path, []):
                continue
            bad.append(f"{path}:{number}: {code.strip()}")
    for b in bad:
        print(b)
    if bad:
        print(f"{len(bad)} margin or gap from a literal number; take it from AppSpacing", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
