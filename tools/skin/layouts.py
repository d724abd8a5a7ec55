"""The layout files of the skin."""

import geometry as geo
from uibuilder import Grid, H, UiFile, V, W, hspace, vspace

# Preset colours of the light panel's swatches (ARGB) and the colour picker's 20 presets.
LIGHT_PRESETS = ["#ffff0000", "#ffff7f00", "#ffffff00", "#ff00ff00", "#ff00ffff", "#ff0000ff",
                 "#ff8b00ff", "#ffffffff"]
PICKER_PRESETS = ["#ffff0000", "#ffff4000", "#ffff8000", "#ffffbf00", "#ffffff00", "#ffbfff00",
                  "#ff00ff00", "#ff00ff80", "#ff00ffff", "#ff0080ff", "#ff0000ff", "#ff4000ff",
                  "#ff8000ff", "#ffbf00ff", "#ffff00ff", "#ffff0080", "#ffffffff", "#ffc0c0c0",
                  "#ff808080", "#ff00c2ff"]
SKIN_COLOURS = ["#ff121417", "#ff16181d", "#ff1b1f2a", "#ff101a1f", "#ff1a1414", "#ff14191a",
                "#ff1d1a24", "#ff202428"]


def qcolor_css(argb):
    return "#" + argb[3:]


# ---------------------------------------------------------------- small builders


def label(key, style=None, wrap=False, props=None, **kw):
    p = dict(props or {})
    if wrap:
        p["wordWrap"] = True
    return W("QLabel", text=key, style=style, props=p, **kw)


def title(key):
    return label(key, style="section")


def picture(rel, size, name=None, role=None, **kw):
    return W("QLabel", name, dyn={"image": rel}, size=size, role=role,
             props={"scaledContents": True}, **kw)


def button(name, key=None, icon=None, tip=None, style=None, role="button", **kw):
    dyn = {"iconimage": icon} if icon else {}
    props = kw.pop("props", {})
    if icon:
        props["iconSize"] = ("size", 18, 18)
    return W("QPushButton", name, text=key, tip=tip, dyn=dyn, style=style, role=role, props=props,
             **kw)


def icon_button(name, icon, tip, style="icon", size=(32, 32), role="button", **kw):
    return button(name, None, icon, tip, style=style, size=size, role=role, **kw)


def primary(name, key, role="button", **kw):
    return button(name, key, style="primary", role=role, **kw)


def tab(name, key, group, role="option (tab)", **kw):
    return W("QPushButton", name, text=key, group=group, checkable=True, style="tab", role=role, **kw)


def radio(name, key, group, role="option", **kw):
    return W("QRadioButton", name, text=key, group=group, role=role, **kw)


def check(name, key, role="check", **kw):
    return W("QCheckBox", name, text=key, role=role, **kw)


def slider(name, lo, hi, role="slider", page=1, ticks=False, **kw):
    props = {"orientation": ("enum", "Qt::Horizontal"), "minimum": lo, "maximum": hi,
             "pageStep": page, "singleStep": 1, "tracking": True}
    if ticks:
        props["tickPosition"] = ("enum", "QSlider::TicksBelow")
        props["tickInterval"] = 1
    props.update(kw.pop("props", {}))
    return W("QSlider", name, props=props, role=role, **kw)


def edit(name, maxlen=None, digits=False, role="edit", width=None, **kw):
    props = kw.pop("props", {})
    if maxlen:
        props["maxLength"] = maxlen
    if digits:
        props["inputMethodHints"] = ("set", "Qt::ImhDigitsOnly")
        props["alignment"] = ("set", "Qt::AlignCenter")
    dyn = kw.pop("dyn", {})
    if digits:
        dyn["numeric"] = "1"
    if width:
        kw["size"] = (width, 28)
    return W("QLineEdit", name, props=props, dyn=dyn, role=role, **kw)


def combo(name, items=None, role="list (combo)", data=None, **kw):
    dyn = {"itemdata": ",".join(str(d) for d in data)} if data is not None else {}
    return W("QComboBox", name, items=items, dyn=dyn, role=role, minsize=(140, 28), **kw)


def swatch(name, argb, group=None, size=(26, 26), role="option (colour)", checkable=False, **kw):
    return W("QPushButton", name, group=group, style="swatch", size=size, role=role,
             checkable=checkable or None, dyn={"bkcolor": argb},
             props={"styleSheet": "background-color: %s;" % qcolor_css(argb)}, **kw)


def container(name, layout, role="container", **kw):
    return W("QWidget", name, layout=layout, role=role, **kw)


def card(layout, name=None, role="container", **kw):
    """A panel group on a slightly lighter background."""
    return W("QFrame", name or None, layout=layout, style="card", role=role, **kw)


def stacked(name, pages, role="tab layout", **kw):
    return W("QStackedWidget", name, pages=pages, role=role, **kw)


def page(layout=None, name=None):
    return W("QWidget", name, layout=layout or V())


def caption_buttons(with_menu=False, hide_max=False):
    items = []
    if with_menu:
        items.append(icon_button("menubtn", "common/icons/more.png", "menu_tip", style="caption"))
    items += [
        icon_button("minbtn", "common/icons/min.png", "min_tip", style="caption"),
        icon_button("maxbtn", "common/icons/max.png", "max_tip", style="caption", hidden=hide_max),
        icon_button("restorebtn", "common/icons/restore.png", "restore_tip", style="caption",
                    hidden=True),
        icon_button("closebtn", "common/icons/close.png", "close_tip", style="close"),
    ]
    return items


def panel_placeholder(cls, name, role):
    return W(cls, name, role=role, props={"sizePolicy": ("policy", "Preferred", "Expanding")})


# ---------------------------------------------------------------- main window


def main_window():
    caption = W("QWidget", "_caption_bar", style="caption", size=None, props={
        "minimumSize": ("size", 0, 48), "maximumSize": ("size", 16777215, 48)},
        layout=H(picture("common/logo.png", (28, 28), "_logo"),
                 label("app_title_text", style="apptitle", name="_title"),
                 hspace(),
                 button("control_light_status", "控制灯光", icon="common/icons/light.png",
                        tip="control_light_tip", style="pill",
                        role="button; the code sets its text key (控制灯光 / 不控制灯光)"),
                 hspace(12),
                 icon_button("skinbtn", "common/icons/skin.png", "skin_tip", style="caption"),
                 icon_button("gamemodebtn", "common/icons/gamemode.png", "gamemode_tip", style="caption"),
                 icon_button("cloudbtn", "common/icons/cloud.png", "cloud_tip", style="caption"),
                 icon_button("smarteyesbtn", "common/icons/smarteyes.png", "smarteyes_tip", style="caption"),
                 icon_button("setbtn", "common/icons/settings.png", "setting_tip", style="caption"),
                 W("QFrame", "_caption_sep", style="vsep", size=(1, 20)),
                 *caption_buttons(),
                 spacing=4, margins=(16, 0, 8, 0)))

    device_bar = W("QWidget", "_device_bar", style="devicebar",
                   props={"minimumSize": ("size", 0, 96), "maximumSize": ("size", 16777215, 96)},
                   layout=H(
                       icon_button("device_select_prev", "common/icons/prev.png", "device_prev_tip",
                                   size=(28, 56)),
                       W("QWidget", "device_select_layout", role="container: the code adds the selector items",
                         layout=H(spacing=8), props={"sizePolicy": ("policy", "Preferred", "Preferred")}),
                       icon_button("device_select_next", "common/icons/next.png", "device_next_tip",
                                   size=(28, 56)),
                       hspace(),
                       stacked("device_power_switch", [],
                               role="tab layout: the code adds the power indicators",
                               props={"minimumSize": ("size", 180, 40), "maximumSize": ("size", 240, 56)}),
                       W("QFrame", "_bar_sep", style="vsep", size=(1, 32)),
                       icon_button("music_setting_btn", "common/icons/music.png", "music_setting_tip",
                                   size=(36, 36)),
                       icon_button("windowdeviceset_0", "common/icons/keyboard.png",
                                   "windowdeviceset_keyboard_tip", size=(36, 36)),
                       icon_button("windowdeviceset_1", "common/icons/mouse.png",
                                   "windowdeviceset_mouse_tip", size=(36, 36)),
                       spacing=8, margins=(16, 8, 16, 8)))

    no_device = W("QWidget", "No_device_Link", style="overlay",
                  role="container: shown while no device is connected",
                  layout=V(vspace(),
                           H(hspace(), picture("common/no_device.png", (240, 160), "_no_device_art"), hspace()),
                           label("no_device_text", style="headline", props={"alignment": ("set", "Qt::AlignCenter")}),
                           label("no_device_hint_text", wrap=True, style="muted",
                                 props={"alignment": ("set", "Qt::AlignCenter")}),
                           H(hspace(), primary("nodevice_ok_btn", "ok_text", minsize=(120, 32)), hspace()),
                           vspace(), spacing=12, margins=(32, 32, 32, 32)))

    content = W("QWidget", "_content", layout=Grid([
        (0, 0, stacked("device_switch", [], role="tab layout: the code adds the device pages")),
        (0, 0, no_device),
    ], spacing=0))

    status = W("QWidget", "_status_bar", style="statusbar",
               props={"minimumSize": ("size", 0, 8), "maximumSize": ("size", 16777215, 8)},
               layout=H(W("QProgressBar", "setting_progress", hidden=True, role="progress",
                          props={"minimum": 0, "maximum": 0, "textVisible": False,
                                 "maximumSize": ("size", 16777215, 4)}),
                        margins=(0, 2, 0, 2)))

    root = W("QWidget", "root", title="app_title_text", geometry=(0, 0, 1000, 640),
             dyn={"bkimage": "common/background.png"}, role="window",
             props={"minimumSize": ("size", 1000, 640)},
             layout=V(caption, device_bar, content, status, spacing=0, stretch=(0, 0, 1, 0)))
    return UiFile("XML/main.ui", root)


# ---------------------------------------------------------------- small windows


def message_box():
    root = W("QWidget", "_MsgWnd", title="message_title_text", geometry=(0, 0, 440, 220),
             style="dialog", props={"minimumSize": ("size", 360, 180)},
             layout=V(
                 H(label("message_title_text", style="dialogtitle", name="MessageTitle", role="label"),
                   hspace(), *caption_buttons(hide_max=True), spacing=4, margins=(16, 8, 8, 0)),
                 label("", name="MessageText", wrap=True, role="label (word-wrapped)",
                       props={"alignment": ("set", "Qt::AlignLeft|Qt::AlignTop"),
                              "sizePolicy": ("policy", "Preferred", "Expanding"),
                              "textInteractionFlags": ("set", "Qt::TextSelectableByMouse")}),
                 H(hspace(), button("cancel_btn", "cancel_text", minsize=(96, 32)),
                   primary("confirm_btn", "ok_text", minsize=(96, 32)), spacing=8),
                 spacing=12, margins=(0, 0, 16, 16), stretch=(0, 1, 0)))
    # The message text sits in its own margins; the title row spans the window.
    root.layout.items[1] = container("_message_body", V(root.layout.items[1], margins=(16, 0, 0, 0)))
    root.layout.items[2].margins = (16, 0, 0, 0)
    # A message waits for an answer: it can be closed, not minimised or maximised.
    for w in root.layout.items[0].items[2:]:
        if w.name in ("maxbtn", "minbtn"):
            w.hidden = True
    return UiFile("XML/msg.ui", root)


def about_window():
    root = W("QWidget", "_AboutWnd", title="about_title_text", geometry=(0, 0, 800, 572),
             style="dialog", props={"minimumSize": ("size", 560, 420)},
             layout=V(
                 H(label("about_title_text", style="dialogtitle"), hspace(),
                   *caption_buttons(with_menu=True), spacing=4, margins=(16, 8, 8, 0)),
                 vspace(),
                 H(hspace(), picture("common/app_icon.png", (128, 128), "_about_logo"), hspace()),
                 label("app_title_text", style="headline", props={"alignment": ("set", "Qt::AlignCenter")}),
                 label("", name="software_ver_label", style="muted", role="label: the code sets the version line",
                       props={"alignment": ("set", "Qt::AlignCenter")}),
                 label("about_desc_text", wrap=True, props={"alignment": ("set", "Qt::AlignCenter")}),
                 H(hspace(), primary("homepage_btn", "homepage_text", minsize=(160, 34)), hspace()),
                 label(None, name="text_test", hidden=True, role="label (hidden; translates a key)"),
                 vspace(),
                 label("copyright_text", style="muted", props={"alignment": ("set", "Qt::AlignCenter")}),
                 spacing=14, margins=(0, 0, 0, 20)))
    for item in root.layout.items[3:]:
        pass
    return UiFile("XML/AboutWnd.ui", root)


def settings_window():
    status = H(W("CCircleProgressUI", "update_status_ring", size=(22, 22), role="progress ring: checking",
                 props={"minimum": 0, "maximum": 0, "textVisible": False}),
               picture("common/icons/check.png", (22, 22), "update_status_image"),
               label("GetUpdateInfoText", name="Update_Status_text", wrap=True,
                     role="label: the overall status (text set by the code)",
                     props={"sizePolicy": ("policy", "Expanding", "Preferred")}),
               spacing=8)
    list_page = page(V(
        W("QScrollArea", "_update_scroll", role="container: scrolls the update list", style="plain",
          props={"widgetResizable": True, "frameShape": ("enum", "QFrame::NoFrame")},
          children=[W("QWidget", "device_update_list_info", role="list: one row per product (built by the code)",
                      layout=V(vspace(), spacing=4))]),
        H(hspace(), primary("update_fw_and_ap", "update_selected_text", minsize=(160, 34), hidden=True),
          spacing=8),
        spacing=10))
    confirm_page = page(V(
        vspace(), label("update_confirm_text", wrap=True, props={"alignment": ("set", "Qt::AlignCenter")}),
        H(hspace(), button("laterbtn", "update_later_text", minsize=(110, 34)),
          primary("update_OK_btn", "ok_text", minsize=(110, 34)), hspace(), spacing=12),
        vspace(), spacing=16))
    root = W("QWidget", "_SetWnd", title="set_title_text", geometry=(0, 0, 630, 500),
             style="dialog", props={"minimumSize": ("size", 630, 500)},
             layout=V(
                 H(label("set_title_text", style="dialogtitle"), hspace(), *caption_buttons(), spacing=4,
                   margins=(16, 8, 8, 0)),
                 container("_set_body", V(
                     card(H(label("language_text", style="muted", minsize=(96, 0)),
                            combo("Language_combox_info", role="list (combo): languages, filled by the code",
                                  props={"minimumSize": ("size", 200, 30)}),
                            hspace(), spacing=10, margins=(16, 10, 16, 10))),
                     card(V(check("sdk_server_switch", "sdk_server_text",
                                  role="option: RGB programs drive the lighting (the lighting server)",
                                  tip="sdk_server_tip"),
                            label("sdk_server_hint_text", wrap=True, style="muted"),
                            spacing=4, margins=(16, 10, 16, 10))),
                     card(V(title("update_title_text"), status,
                            stacked("get_update_tab_layout", [list_page, confirm_page],
                                    role="tab layout: 0 the list, 1 the confirmation"),
                            spacing=10, margins=(16, 12, 16, 16))),
                     spacing=12, margins=(16, 4, 16, 16), stretch=(0, 0, 1))),
                 spacing=8, stretch=(0, 1)))
    return UiFile("XML/setwnd.ui", root)


def update_list_item():
    root = W("QWidget", "_UpdateListItem", geometry=(0, 0, 560, 40), role="update list row",
             props={"minimumSize": ("size", 0, 40), "maximumSize": ("size", 16777215, 40)},
             layout=H(
                 check("check_name_select", None, role="option: the product (its name set by the code)",
                       minsize=(150, 0)),
                 label("", name="OldRev", style="muted", role="label: the installed version", minsize=(70, 0)),
                 label("", name="updateRev", style="value", role="label: the new version", minsize=(70, 0)),
                 label("LessUpdateText", name="update_status_text", role="label: the status (text set by the code)"),
                 hspace(),
                 W("QProgressBar", "update_status_ing", hidden=True, role="progress: the download",
                   props={"minimum": 0, "maximum": 100, "textVisible": False,
                          "minimumSize": ("size", 90, 6), "maximumSize": ("size", 90, 6)}),
                 label("", name="update_progress_value", hidden=True, role="label: the progress in percent",
                       minsize=(40, 0)),
                 label("update_done_text", name="update_status_ok", style="value", hidden=True,
                       role="label: the done mark"),
                 button("update_open_folder_btn", "update_open_folder_text", hidden=True,
                        tip="update_open_folder_tip"),
                 spacing=10, margins=(8, 0, 8, 0)))
    return UiFile("XML/CustomControlXML/device_Update_list_item.ui", root)


def menu(path, entries, rootname):
    items = []
    for entry in entries:
        if entry is None:
            items.append(W("QFrame", None, style="hsep", props={"minimumSize": ("size", 0, 1),
                                                                 "maximumSize": ("size", 16777215, 1)}))
        else:
            name, key = entry
            items.append(button(name, key, style="menuitem", role="menu item"))
    root = W("QWidget", rootname, style="menu", geometry=(0, 0, 220, 40 + 30 * len(entries)),
             layout=V(*items, spacing=0, margins=(4, 4, 4, 4)))
    return UiFile(path, root)


def tray_menu():
    return menu("XML/menu.ui", [("setwnd_menu", "setwnd_menu_text"), ("about_menu", "about_menu_text"),
                                None, ("exit", "exit_text")], "_menu")


MACRO_MENU_ITEMS = [
    "left_down", "left_up", "left_click", None, "right_down", "right_up", "right_click", None,
    "middle_down", "middle_up", "middle_click", None, "forward_down", "forward_up", "forward_click",
    None, "back_down", "back_up", "back_click", None, "redio_previous_record_time",
    "redio_previous_constant_time", "redio_previous_ignore_time", None, "redio_later_record_time",
    "redio_later_constant_time", "redio_later_ignore_time", None, "macro_action_edit"]


def macro_action_menu():
    return menu("XML/Menus/macro_action_menu.ui",
                [None if n is None else (n, n + "_text") for n in MACRO_MENU_ITEMS], "_macro_action_menu")


def skin_frame():
    images = []
    for i in range(4):
        rel = "common/background.png" if i == 0 else "common/skin/background_%d.png" % i
        images.append((i // 2, i % 2, W("QPushButton", "skin_image_btn", style="thumb", size=(100, 64),
                                        role="button (several share the name; each carries its picture)",
                                        dyn={"bkimage": rel, "iconimage": "common/skin/thumb_%d.png" % i},
                                        props={"iconSize": ("size", 96, 60)})))
    colours = []
    for i, c in enumerate(SKIN_COLOURS):
        colours.append((i // 4, i % 4, swatch("skin_color_btn", c, size=(46, 40),
                                              role="button (several share the name; each carries its colour)")))
    root = W("QWidget", "_skinframe", style="popup", geometry=(0, 0, 260, 236),
             layout=V(
                 H(tab("skin_image", "skin_image_text", "skin_group", checked=True),
                   tab("skin_color", "skin_color_text", "skin_group"), hspace(), spacing=4),
                 stacked("skin_tab", [page(Grid(images, spacing=8)), page(Grid(colours, spacing=8))]),
                 H(button("skin_reset", "skin_reset_text"), hspace(), button("skin_Custom", "skin_custom_text"),
                   spacing=8),
                 spacing=10, margins=(12, 12, 12, 12)))
    return UiFile("XML/skin.ui", root)


def colour_picker():
    presets = [(i // 5, i % 5, swatch("color_option_%d" % i, c, group="preset_group", checkable=True,
                                      size=(30, 30)))
               for i, c in enumerate(PICKER_PRESETS)]
    collected = [(i // 5, i % 5, swatch("collect_color_option_%d" % i, "#ffffffff", group="collect_group",
                                        checkable=True, size=(30, 30),
                                        role="option (collected colour slot)"))
                 for i in range(20)]
    for _, _, w in collected:
        w.style = "slot"
        w.props.pop("styleSheet")
        w.dyn["userdata"] = ""

    def rgb_row(prefix):
        return H(label("color_r_text", style="muted"), edit(prefix + "r", 3, True, width=56),
                 label("color_g_text", style="muted"), edit(prefix + "g", 3, True, width=56),
                 label("color_b_text", style="muted"), edit(prefix + "b", 3, True, width=56), hspace(),
                 spacing=6)

    right = V(H(swatch("color_show_btn", "#ffff0000", size=(72, 44), role="button: shows the picked colour"),
                container("7color_layout", H(check("7color", "color_multi_text", role="option"), margins=(0, 0, 0, 0))),
                hspace(), spacing=12),
              rgb_row("color_edit_"),
              title("color_preset_text"), Grid(presets, spacing=6),
              title("color_collect_text"), Grid(collected, spacing=6),
              vspace(), spacing=10)
    root = W("QWidget", "_PalletDialog", title="pallet_title_text", geometry=(0, 0, 800, 572), style="dialog",
             props={"minimumSize": ("size", 680, 500)},
             layout=V(
                 H(label("pallet_title_text", style="dialogtitle"), hspace(), *caption_buttons(),
                   spacing=4, margins=(16, 8, 8, 0)),
                 H(W("CColorPaletteUI", "Pallet", role="colour palette", minsize=(360, 360),
                     props={"sizePolicy": ("policy", "Expanding", "Expanding")}),
                   right, spacing=24, margins=(24, 8, 24, 0), stretch=(1, 0)),
                 H(hspace(), button("laterbtn", "cancel_text", minsize=(110, 34)),
                   primary("okbtn", "ok_text", minsize=(110, 34)), spacing=8, margins=(24, 0, 24, 20)),
                 spacing=12, stretch=(0, 1, 0)))
    return UiFile("XML/PalletDialog.ui", root)


# ---------------------------------------------------------------- selector item and power


def device_option():
    root = W("CDeviceOptionUI", "_device_option", geometry=(0, 0, 92, 80), size=(92, 80),
             layout=Grid([
                 (0, 0, W("QPushButton", "device_select", checkable=True, style="deviceselect",
                          role="option: selecting it shows the device's page; the code sets its images",
                          size=(92, 58), dyn={"iconimage": "common/device_ico/unknow_device_normal.png",
                                              "iconimage_selected": "common/device_ico/unknow_device_selected.png"},
                          props={"iconSize": ("size", 52, 52)})),
                 # Clicking the check changes nothing (the same-mode button synchronises every
                 # visible device), so a user is not shown it.
                 (0, 0, V(H(hspace(), check("synchro_device_select", None, tip="synchro_device_tip",
                                            role="check: takes part in lighting synchronisation (hidden)",
                                            hidden=True),
                            margins=(0, 2, 4, 0)), vspace())),
                 (1, 0, label("", name="device_select_name", style="devicename", role="label: the device's name",
                              props={"alignment": ("set", "Qt::AlignCenter")})),
             ], spacing=2))
    return UiFile("XML/CustomControlXML/DeviceOption.ui", root)


def power_indicator():
    inner = container("device_power_Layout", H(
        picture("common/wireless.png", (18, 18), "device_wuxian_logo", role="label: wireless picture"),
        W("QProgressBar", "device_Power_progress", style="battery", size=(44, 14),
          role="progress 0..100 (100 - battery level; drawn from the right)",
          props={"minimum": 0, "maximum": 100, "value": 0, "textVisible": False,
                 "invertedAppearance": True}),
        label("", name="device_power_value", style="muted", role="label: battery level text"),
        picture("power/power.png", (18, 18), "device_power_status", role="label: power state picture"),
        picture("power/Phone_type_no_device.png", (18, 18), "device_phone_type",
                role="label: phone on the charger (mouse pad)"),
        spacing=6), role="container")
    root = W("CMpDevicePowerUI", "_device_power", geometry=(0, 0, 200, 40),
             layout=H(hspace(), inner, margins=(4, 4, 4, 4)))
    return UiFile("XML/CustomControlXML/MpDevicePower.ui", root)


# ---------------------------------------------------------------- panels


def profile_panel():
    tabs = [("deng_Op_tab", "deng_tab_text", False), ("key_Op_tab", "key_tab_text", False),
            ("macro_Op_tab", "macro_tab_text", False), ("system_Op_tab", "system_tab_text", False),
            ("cursor_Op_tab", "cursor_tab_text", False), ("6533_voice_Op_tab", "voice_tab_text", True),
            ("magic_Op_tab", "magic_tab_text", True), ("Virtual7.1_Op_tab", "virtual71_tab_text", True)]
    tab_row = H(*[tab(n, k, "optab_group", hidden=h, checked=(n == "deng_Op_tab"),
                      role="option (tab): shows a function page") for n, k, h in tabs],
                hspace(), spacing=2)
    menu_row = container("profile_menu_layout", H(
        edit("device_profile_name_edit", 64, placeholder="profile_name_placeholder",
             minsize=(160, 28), maxsize=(240, 28)),
        button("device_profile_edit_save_btn", "rename_text"),
        hspace(8),
        icon_button("device_add_btn", "common/icons/add.png", "profile_add_tip"),
        icon_button("device_sub_btn", "common/icons/remove.png", "profile_delete_tip"),
        icon_button("device_copy_btn", "common/icons/copy.png", "profile_copy_tip"),
        icon_button("device_import_btn", "common/icons/import.png", "profile_import_tip"),
        icon_button("device_export_btn", "common/icons/export.png", "profile_export_tip"),
        icon_button("device_reset_btn", "common/icons/reset.png", "profile_reset_tip"),
        hspace(), spacing=4), hidden=True)
    # One row: the option tabs follow the profile choice, so that the function panel below gets
    # the height (the keyboard page has little to spare under its picture).
    root = W("QWidget", "_DeviceProfile", layout=V(
        H(label("profile_text", style="muted"), combo("device_profile_combo"),
          icon_button("profile_fun_spread_btn", "common/icons/more.png", "profile_menu_tip"),
          hspace(16), tab_row, spacing=8),
        menu_row, spacing=8))
    return UiFile("XML/CustomControlXML/DeviceProfile.ui", root)


ZZCC_MODES = ["light_sub_mode_1_text", "light_sub_mode_2_text", "light_sub_mode_3_text",
              "light_sub_mode_4_text"]
CUSTOM_GROUPS = ["custom_group_%d_text" % i for i in range(1, 6)]
AUDIO_MODES = ["audio_mode_%d_text" % i for i in range(1, 5)]


def light_panel():
    def value_row(layout_name, label_key, slider_name, value_name):
        return container(layout_name, H(label(label_key, style="muted", minsize=(72, 0)),
                                         slider(slider_name, 0, 4, ticks=True),
                                         label("", name=value_name, style="value", minsize=(16, 0),
                                               role="label: the slider's value"),
                                         spacing=8))

    params = V(
        container("lighteffect_layout", H(label("light_mode_text", style="muted", minsize=(72, 0)),
                                          combo("light_combo_modeSelect", role="list (combo): light modes, filled by the code"),
                                          spacing=8)),
        container("light_combo_ZZCCmodeSelectLayout", H(label("light_sub_mode_text", style="muted", minsize=(72, 0)),
                                                        combo("light_combo_ZZCCmodeSelect", ZZCC_MODES), spacing=8),
                  hidden=True),
        container("light_combo_AudiomodeSelectLayout", H(label("audio_mode_text", style="muted", minsize=(72, 0)),
                                                         combo("light_combo_audiomodeSelect", AUDIO_MODES), spacing=8),
                  hidden=True),
        value_row("deng_light_layout", "light_brightness_label_text", "deng_light_slider", "light_brightness_text"),
        value_row("deng_speed_layout", "light_speed_label_text", "deng_speed_slider", "light_speed_text"),
        container("deng_fx_layout", H(label("light_direction_text", style="muted", minsize=(72, 0)),
                                      radio("deng_FXL_check", "light_set_right_to_left_text", "fx_group"),
                                      radio("deng_FXR_check", "light_set_left_to_right_text", "fx_group"),
                                      hspace(), spacing=8)),
        container("lightcustom_layout", V(
            H(label("custom_group_text", style="muted", minsize=(72, 0)),
              combo("light_combo_custommodeSelect", CUSTOM_GROUPS), spacing=8),
            H(button("custom_bright_color_btn", "custom_all_on_text"),
              button("custom_off_color_btn", "custom_all_off_text"), hspace(), spacing=8),
            label("custom_hint_text", style="muted", wrap=True), spacing=6), hidden=True),
        H(button("deng_same_mode", "same_mode_text", icon="common/icons/link.png", hidden=True), hspace()),
        vspace(), spacing=10)

    presets = [(i // 4, i % 4, swatch("color_option_%d" % i, c, role="button: preset colour"))
               for i, c in enumerate(LIGHT_PRESETS)]
    audio_presets = [(i // 4, i % 4, swatch("audiocolor_option_%d" % i, c, role="button: preset audio colour"))
                     for i, c in enumerate(LIGHT_PRESETS)]

    def rgb_edits(prefix):
        return H(label("color_r_text", style="muted"), edit(prefix + "R", 3, True, width=48),
                 label("color_g_text", style="muted"), edit(prefix + "G", 3, True, width=48),
                 label("color_b_text", style="muted"), edit(prefix + "B", 3, True, width=48), hspace(), spacing=4)

    colour_page = page(H(
        container("deng_color_layout", V(
            H(swatch("deng_colordp_btn", "#ffff0000", size=(44, 28), role="button: shows the colour"),
              check("deng_7color_check", "light_multicolor_text", role="option"), hspace(), spacing=10),
            rgb_edits("deng_edit_"), H(Grid(presets, spacing=6), hspace()), vspace(), spacing=10)),
        container("colorpallet_layout", V(W("CColorPaletteUI", "deng_Color_Pallet", role="colour palette",
                                            minsize=(120, 120), maxsize=(200, 200)), vspace())),
        spacing=16))
    audio_page = page(H(
        container("light_audiocolor_layout", V(
            H(radio("audio_BkColor_check", "audio_bk_color_text", "audio_colour_group"),
              radio("audio_FgColor_check", "audio_fg_color_text", "audio_colour_group"), hspace(), spacing=10),
            H(swatch("deng_audiocolordp_btn", "#ff00c2ff", size=(44, 28), role="button: shows the audio colour"),
              check("deng_7audiocolor_check", "light_multicolor_text", role="option"), hspace(), spacing=10),
            rgb_edits("deng_audioedit_"), H(Grid(audio_presets, spacing=6), hspace()),
            H(button("Close_bkColor_btn", "audio_apply_text"), hspace()), vspace(), spacing=8)),
        container("audiocolorpallet_layout", V(W("CColorPaletteUI", "deng_audioColor_Pallet",
                                                 role="colour palette", minsize=(120, 120), maxsize=(200, 200)),
                                               vspace())),
        spacing=16))
    colours = container("light_color_layout", V(stacked("light_color_tablayout", [colour_page, audio_page])))
    root = W("QWidget", "_LightControl", layout=H(card(params), card(V(colours, margins=(12, 12, 12, 12))),
                                                  spacing=12, stretch=(2, 3)))
    root.layout.items[0].layout.margins = (12, 12, 12, 12)
    return UiFile("XML/CustomControlXML/LightControl.ui", root)


KEYSET_FUNCTIONS = ["keyset_fun_default_text", "keyset_fun_mousekey_text", "keyset_fun_swing_text",
                    "keyset_fun_wheel_text", "keyset_fun_dpi_text", "keyset_fun_fire_text",
                    "keyset_fun_keyboard_text", "keyset_fun_media_text", "keyset_fun_system_text",
                    "keyset_fun_macro_text", "keyset_fun_gun_text", "keyset_fun_shortcut_text"]
MOUSE_BUTTON_KEYS = ["mouse_key_left", "mouse_key_middle", "mouse_key_right", "mouse_key_forward",
                     "mouse_key_back"]
MEDIA_KEYS = ["media_text", "media_play", "media_stop", "media_prev", "media_next", "media_vol_sub",
              "media_vol_add", "media_mute", "web_text", "web_refresh", "wed_stop", "wed_back",
              "wed_forward", "wed_favorite", "web_search", "media_mypc", "media_calc", "media_mail"]
SYSTEM_KEYS = ["system_power", "system_sleep", "system_wake_up"]
SHORTCUT_KEYS = ["custem_open", "custem_new", "custem_undo", "custem_save", "custem_copy", "custem_cut",
                 "custem_paste", "custem_find", "custem_select_all", "custem_narrow", "custem_magnify"]
MACRO_MODES = ["macro_mode_%d_text" % i for i in range(5)]
GUN_KEYS = ["gun_1_txt", "gun_2_txt", "gun_3_txt", "gun_4_txt"]


def keyset_panel():
    def form(*rows):
        # Four fields go in two columns: the panel is wide and, under the keyboard, not high.
        if len(rows) <= 2:
            return V(*[H(label(k, style="muted", minsize=(96, 0)), w, hspace(), spacing=8) for k, w in rows],
                     vspace(), spacing=8)
        cells = []
        for i, (k, w) in enumerate(rows):
            r, c = i // 2, (i % 2) * 2
            cells.append((r, c, label(k, style="muted", minsize=(96, 0))))
            cells.append((r, c + 1, H(w, hspace(), spacing=0)))
        return V(Grid(cells, spacing=8), vspace(), spacing=8)

    def numeric(name, maxlen=3):
        return edit(name, maxlen, True, width=70)

    pages = [
        page(V(label("keyset_default_hint_text", wrap=True, style="muted"), vspace())),
        page(form(("keyset_button_text", combo("keyset_mousekey_combo", MOUSE_BUTTON_KEYS)))),
        page(form(("keyset_direction_text", combo("keyset_mouseswing_combo",
                                                  ["mouse_key_left_Swing", "mouse_key_right_Swing"])),
                  ("keyset_count_text", numeric("keyset_mouseswing_num_edit")),
                  ("keyset_delay_text", numeric("keyset_mouseswing_delay_edit", 2)),
                  ("keyset_speed_text", numeric("keyset_mouseswing_speed_edit", 2)))),
        page(form(("keyset_direction_text", combo("keyset_mousewheel_combo",
                                                  ["mouse_key_up_Swing", "mouse_key_down_Swing"])),
                  ("keyset_count_text", numeric("keyset_mousewheel_num_edit")),
                  ("keyset_delay_text", numeric("keyset_mousewheel_delay_edit", 2)),
                  ("keyset_speed_text", numeric("keyset_mousewheel_speed_edit", 2)))),
        page(form(("keyset_dpi_text", combo("keyset_mousedpi_combo",
                                            ["mouse_key_DPI_add", "mouse_key_DPI_sub", "mouse_key_DPI_loop"])))),
        page(form(("keyset_interval_text", numeric("keyset_mousefire_interval_edit")),
                  ("keyset_clicks_text", numeric("keyset_mousefire_num_edit")))),
        page(V(H(label("keyset_key_text", style="muted", minsize=(96, 0)),
                 edit("keyset_keyboard_text_edit", None, placeholder="keyset_capture_placeholder",
                      role="edit: shows the captured key; focus starts key capture",
                      props={"readOnly": True}, minsize=(180, 28)), hspace(), spacing=8),
               H(label("keyset_modifier_text", style="muted", minsize=(96, 0)),
                 *[radio("key_ComBox_check_%d" % i, k, "modifier_group")
                   for i, k in enumerate(["modifier_none_text", "modifier_ctrl_text", "modifier_shift_text",
                                          "modifier_alt_text", "modifier_win_text"])], hspace(), spacing=10),
               label("keyset_capture_hint_text", wrap=True, style="muted"), vspace(), spacing=8)),
        page(form(("keyset_media_label_text", combo("keyset_media_combo", MEDIA_KEYS)))),
        page(form(("keyset_system_label_text", combo("keyset_system_combo", SYSTEM_KEYS)))),
        page(V(H(label("keyset_macro_label_text", style="muted", minsize=(96, 0)),
                 combo("keyset_macro_combo", role="list (combo): macros, filled by the code"), hspace(), spacing=8),
               H(label("keyset_play_mode_text", style="muted", minsize=(96, 0)),
                 combo("keyset_macro_over_combo", MACRO_MODES), hspace(), spacing=8),
               container("keyset_macro_cycle_layout",
                         H(label("keyset_repeat_text", style="muted", minsize=(96, 0)),
                           numeric("keyset_macro_cycle_edit"), hspace(), spacing=8), hidden=True),
               vspace(), spacing=8)),
        page(form(("keyset_gun_label_text", combo("keyset_gunkey_combo", GUN_KEYS)))),
        page(form(("keyset_shortcut_label_text", combo("keyset_combokey_combo", SHORTCUT_KEYS)))),
    ]
    editing = container("keyset_layout", V(
        H(label("keyset_title_text", style="section"), hspace(24),
          label("keyset_function_text", style="muted"),
          combo("keyset_function_combo", KEYSET_FUNCTIONS, data=list(range(12)),
                role="list (combo): function families; item i's user data is property itemdata[i]"),
          hspace(), label("keyset_select_hint_text", style="muted"), spacing=8),
        W("QFrame", None, style="hsep", props={"maximumSize": ("size", 16777215, 1), "minimumSize": ("size", 0, 1)}),
        stacked("function_switch_tablayout", pages, role="tab layout: one page per function family"),
        spacing=10))
    buttons = H(button("key_butt_keydefalut", "key_default_text"), hspace(),
                button("key_butt_keycancel", "cancel_text", disabled=True),
                button("key_butt_keysave", "key_apply_text", disabled=True),
                primary("key_butt_prosave", "key_write_text", disabled=True), spacing=8)
    # A mouse's buttons are numbered on the picture while this page is shown; this says what each
    # number does.
    assignments = label("", name="key_assignment_list", style="muted", hidden=True,
                        role="label: the mouse buttons' functions by number (filled by the code)")
    root = W("QWidget", "_KeySetControl", layout=V(card(V(
        editing, assignments, buttons,
        label(None, name="text_test", hidden=True, role="label (hidden; translates a key)"),
        spacing=10, margins=(16, 12, 16, 12), stretch=(1, 0, 0, 0)))))
    return UiFile("XML/CustomControlXML/KeySetControl.ui", root)


def macro_panel():
    names = container("macro_name_tab", V(
        title("macro_list_text"),
        W("QListWidget", "macro_name_list", role="list: macro names", minsize=(150, 80)),
        edit("macro_edit_macroname", 32, placeholder="macro_name_placeholder"),
        H(icon_button("macro_btn_name_add", "common/icons/add.png", "macro_add_tip", size=(28, 28)),
          icon_button("macro_btn_name_sub", "common/icons/remove.png", "macro_delete_tip", size=(28, 28), disabled=True),
          icon_button("macro_btn_name_edit", "common/icons/edit.png", "macro_rename_tip", size=(28, 28), disabled=True),
          hspace(),
          icon_button("macro_btn_import", "common/icons/import.png", "macro_import_tip", size=(28, 28)),
          icon_button("macro_btn_export", "common/icons/export.png", "macro_export_tip", size=(28, 28), disabled=True),
          spacing=4),
        spacing=8, stretch=(0, 1, 0, 0)))
    actions = container("macro_action_layout", V(
        H(label("macro_col_event_text", style="muted"), hspace(), label("macro_col_action_text", style="muted"),
          hspace(), label("macro_col_delay_text", style="muted"), margins=(8, 0, 8, 0)),
        W("QListWidget", "macro_action_list", role="list: the macro's events (rows built by the code)",
          minsize=(180, 80)),
        container("macro_tab_macroaction_edit", H(
            icon_button("macro_btn_uptop", "common/icons/top.png", "macro_top_tip", size=(28, 28)),
            icon_button("macro_btn_up", "common/icons/up.png", "macro_up_tip", size=(28, 28)),
            icon_button("macro_btn_down", "common/icons/down.png", "macro_down_tip", size=(28, 28)),
            icon_button("macro_btn_downbottom", "common/icons/bottom.png", "macro_bottom_tip", size=(28, 28)),
            hspace(),
            icon_button("macro_btn_delete", "common/icons/delete.png", "macro_delete_event_tip", size=(28, 28)),
            icon_button("macro_btn_deleteall", "common/icons/delete_all.png", "macro_delete_all_tip", size=(28, 28)),
            spacing=4)),
        spacing=8, stretch=(0, 1, 0)), disabled=True)

    def move_cell(edit_name, btn_name, key):
        return H(edit(edit_name, 3, True, width=44), button(btn_name, key, style="chip", minsize=(52, 28)), spacing=4)

    # Compact enough for the short panel under the keyboard: the four moves take two rows.
    record = container("macro_tab_macrodelay_edit", V(
        H(title("macro_record_title_text"), hspace(),
          W("CRedioMacroButtonUI", "macro_btn_starredio", text="macro_record_text", style="record",
            role="button: start recording", dyn={"iconimage": "common/icons/record.png"},
            props={"iconSize": ("size", 16, 16)}),
          W("CRedioMacroButtonUI", "macro_btn_stopredio", text="macro_stop_text", style="record",
            role="button: stop recording", hidden=True, dyn={"iconimage": "common/icons/stop.png"},
            props={"iconSize": ("size", 16, 16)}), spacing=6),
        H(check("macro_check_time", "macro_fixed_delay_text", role="option"), hspace(),
          edit("macro_fixed_time_edit", 5, True, width=56, text="50"), label("unit_ms_text", style="muted"),
          spacing=6),
        container("mouse_move_layout", V(
            label("macro_insert_move_text", style="muted"),
            Grid([(0, 0, move_cell("mouse_x_left_edit", "macro_inset_moveleftkey_btn", "macro_move_left_text")),
                  (0, 1, move_cell("mouse_x_right_edit", "macro_inset_moverightkey_btn", "macro_move_right_text")),
                  (1, 0, move_cell("mouse_y_up_edit", "macro_inset_moveupkey_btn", "macro_move_up_text")),
                  (1, 1, move_cell("mouse_y_down_edit", "macro_inset_movedownkey_btn", "macro_move_down_text"))],
                 spacing=6),
            spacing=6), disabled=True, maxsize=(300, 16777215)),
        vspace(),
        H(button("macro_btn_cancel", "macro_reload_text"), primary("macro_btn_save", "save_text"), spacing=8),
        spacing=8))
    root = W("QWidget", "_MacroControl", layout=H(
        card(V(names, margins=(12, 10, 12, 10))), card(V(actions, margins=(12, 10, 12, 10))),
        card(V(record, margins=(12, 10, 12, 10))), spacing=10, stretch=(2, 3, 3)))
    return UiFile("XML/CustomControlXML/MacroControl.ui", root)


def shoot_panel():
    guns = H(*[W("QPushButton", "shoot_gun_op_%d" % i, text=k, group="gun_group", checkable=True,
                 checked=(i == 0), style="chip", role="option: gun") for i, k in enumerate(GUN_KEYS)],
             spacing=4)
    gun_pages = [page(V(H(hspace(), picture("shoot/gun_%d.png" % i, (176, 77), "_gun_art_%d" % i), hspace())))
                 for i in range(4)]
    bullets = Grid([(i // 10, i % 10, W("QPushButton", "bullet_op_%d" % i, group="bullet_group", checkable=True,
                                       checked=(i == 0), style="pip", size=(15, 15),
                                       role="option: bullet %d" % (i + 1)))
                    for i in range(30)], spacing=4)
    nav = H(icon_button("bullet_selected_prev", "common/icons/prev.png", "bullet_prev_tip", size=(28, 28)),
            label("bullet_text", style="muted"),
            label("", name="bullet_select_index", style="value", role="label: the bullet number (from 1)",
                  minsize=(24, 0), props={"alignment": ("set", "Qt::AlignCenter")}),
            icon_button("bullet_selected_next", "common/icons/next.png", "bullet_next_tip", size=(28, 28)),
            hspace(), spacing=6)
    editor = container("bullet_edit_layout", V(
        title("bullet_edit_title_text"),
        H(check("bullet_x_check", "mouse_move_to_left_text", role="option: horizontal direction (text set by the code)"),
          hspace(), edit("bullet_x_eidt", 3, True, width=64), spacing=8),
        H(check("bullet_y_check", "mouse_move_to_up_text", role="option: vertical direction (text set by the code)"),
          hspace(), edit("bullet_y_eidt", 3, True, width=64), spacing=8),
        H(label("bullet_delay_text", style="muted"), hspace(), edit("bullet_delay_eidt", 5, True, width=64),
          label("unit_ms_text", style="muted"), spacing=8),
        vspace(),
        H(icon_button("shootdate_import_btn", "common/icons/import.png", "shoot_import_tip"),
          icon_button("shootdate_export_btn", "common/icons/export.png", "shoot_export_tip"),
          icon_button("shootdate_reset_btn", "common/icons/reset.png", "shoot_reset_tip"),
          hspace(), spacing=4),
        primary("shootdate_save_btn", "shoot_write_text"),
        spacing=8))
    root = W("QWidget", "_ShootControl", layout=H(
        card(V(title("shoot_title_text"), guns,
               stacked("shoot_image_display_switch", gun_pages, role="tab layout: the gun's picture",
                       props={"sizePolicy": ("policy", "Preferred", "Maximum")}),
               label("shoot_pattern_text", style="muted"),
               W("CRecoilPlotUI", "shoot_pattern_plot", tip="shoot_pattern_plot_tip", minsize=(160, 120),
                 role="plot: the cursor's path over the chosen gun's bullets (a point chooses its bullet)",
                 props={"sizePolicy": ("policy", "Expanding", "Expanding")}),
               spacing=8, margins=(12, 12, 12, 12), stretch=(0, 0, 0, 0, 1))),
        card(V(title("bullet_title_text"), bullets, nav, vspace(), spacing=10, margins=(12, 12, 12, 12))),
        card(V(editor, margins=(12, 12, 12, 12))), spacing=12, stretch=(1, 1, 1)))
    return UiFile("XML/CustomControlXML/ShootControl.ui", root)


EQ_PRESETS = ["eq_preset_%d_text" % i for i in range(1, 13)] + ["eq_custom_text"]
EQ_BANDS = ["eq_band_%d_text" % i for i in range(10)]


def voice_panel():
    presets = Grid([(i // 5, i % 5, W("QPushButton", "6533_eq_option_%d" % (i + 1), text=k, group="eq_group",
                                       checkable=True, style="chip",
                                       role="option: equaliser preset %d" % (i + 1)))
                    for i, k in enumerate(EQ_PRESETS)], spacing=4)
    bands = Grid([(i % 5, (i // 5) * 3, label(EQ_BANDS[i], style="muted", minsize=(48, 0)))
                  for i in range(10)] +
                 [(i % 5, (i // 5) * 3 + 1, slider("6533_eq_hz_slider_%d" % i, -20, 20, page=2,
                                                   role="slider: equaliser band (dB)"))
                  for i in range(10)], spacing=6)
    custom = container("custom_eq_option_layout", V(
        bands,
        H(combo("custom_eq_name_combo", role="list (combo): saved equalisers, filled by the code"),
          edit("custom_eq_name_edit", 32, placeholder="eq_name_placeholder",
               props={"minimumSize": ("size", 200, 0)}),
          button("hs_EQ_btn_save", "save_text"), button("hs_EQ_btn_delete", "delete_text"), spacing=6),
        spacing=8), disabled=True)
    mic = card(V(
        title("mic_title_text"),
        check("6533_MicIn_option", "mic_in_text", role="option: microphone on"),
        slider("6533_MicIn_slider", 0, 100, page=10, role="slider: microphone level", minsize=(140, 22)),
        check("6533_MicMoniter_option", "mic_monitor_text", role="option: monitoring on"),
        slider("6533_MicMoniter_slider", 0, 100, page=10, role="slider: monitoring level", minsize=(140, 22)),
        vspace(), spacing=10, margins=(12, 12, 12, 12)), maxsize=(320, 16777215))
    root = W("QWidget", "_Voice6533Control", layout=H(
        card(V(title("eq_title_text"), presets, custom, vspace(), spacing=8, margins=(12, 12, 12, 12))),
        mic, spacing=12, stretch=(5, 2)))
    return UiFile("XML/CustomControlXML/Voice6533Control.ui", root)


def magic_panel():
    voices = ["magic_voice_%d_text" % i for i in range(1, 5)]
    root = W("QWidget", "_MagicControl", layout=V(card(V(
        H(title("magic_title_text"), hspace(), check("magic_enable_option", "magic_enable_text",
                                                     role="option: voice changer on")),
        label("magic_desc_text", wrap=True, style="muted"),
        container("magic_option_layout", H(*[tab("magic_option_%d" % (i + 1), k, "voice_group",
                                                  role="option: voice %d" % (i + 1), minsize=(110, 56))
                                              for i, k in enumerate(voices)], hspace(), spacing=10),
                  disabled=True),
        vspace(), spacing=12, margins=(16, 12, 16, 12)))))
    return UiFile("XML/CustomControlXML/MagicControl.ui", root)


def virtual_panel():
    root = W("QWidget", "_VirtualSet", layout=V(card(H(
        picture("headset/surround71.png", (360, 240), "_surround_art"),
        # The text stands beside the middle of the picture, not above it.
        V(vspace(), title("virtual71_title_text"), label("virtual71_desc_text", wrap=True, style="muted"),
          label("virtual71_none_text", name="virtual71_state_label", wrap=True,
                role="label: what the sound chip reports of its surround (text set by the code)"),
          vspace(), spacing=10),
        spacing=16, margins=(16, 12, 16, 12), stretch=(0, 1)))))
    return UiFile("XML/CustomControlXML/VirtualSet.ui", root)


# ---------------------------------------------------------------- device pages


def key_button(name, x, y, w, h, light, legend=None, role="key button"):
    dyn = {"lightimage": light}
    if legend is not None:
        dyn["keylegend"] = legend
    return W("CDeviceKeyButtonUI", name, geometry=(x, y, w, h), dyn=dyn, style="devicekey", role=role,
             props={"focusPolicy": ("enum", "Qt::NoFocus")})


def select_panel(name, body, size, children):
    return W("CSelectPanelUI", name, dyn={"bkimage": body}, size=size, children=children,
             role="select panel: the device picture (key and light buttons inside)")


def empty_function_page():
    """A tab the device has no settings for still shows a panel, so that switching tabs never
    leaves a hole in the page."""
    return card(V(vspace(), label("function_empty_text", style="muted", wrap=True,
                                  props={"alignment": ("set", "Qt::AlignCenter")}),
                  vspace(), margins=(24, 24, 24, 24)))


def function_pages(inner_pages, outer_pages):
    """The two tab layouts the device switches between: the outer holds the inner on page 0."""
    inner = stacked("device_key_function_switch", [page(V(p or empty_function_page())) for p in inner_pages],
                    role="tab layout: light (0), keys or audio (1), voice changer (2)")
    outer = stacked("device_function_switch", [page(V(inner))] + [page(V(p or empty_function_page()))
                                                                   for p in outer_pages],
                    role="tab layout: function pages (0 inner, 1 macro or 7.1, 2 recoil, 3 system)")
    return outer


def profile_item():
    # Only as high as its row (and the profile menu while it is open): the panel below takes the rest.
    return W("DeviceProfileUI", "DeviceProfileItem", role="panel: DeviceProfile.ui",
             props={"sizePolicy": ("policy", "Preferred", "Fixed")})


def light_item():
    return panel_placeholder("LightSetControlUI", "LightControlItem", "panel: LightControl.ui")


def default_button():
    return button("default_btn", "default_text", icon="common/icons/reset.png", tip="default_tip")


# Every page but the keyboard's puts its picture in a column of this width (at 96 DPI), so that
# the panels start at the same place whichever device is shown.
PICTURE_COLUMN = 280
PAGE_MARGINS = (12, 12, 12, 12)


def picture_column(name, panel, role="container", default=False):
    items = [H(hspace(), panel, hspace(), spacing=0)]
    if default:
        # The factory reset sits under the picture, where the page has room, not under the panels.
        items.append(H(hspace(), default_button(), hspace(), spacing=0))
    items.append(vspace())
    # Fixed: the column keeps its width (the picture's, scaled at 144 DPI) and the panels take
    # any width the window adds.
    return container(name, V(*items, spacing=12, margins=(0, 4, 0, 0)), role=role,
                     minsize=(PICTURE_COLUMN, 0), props={"sizePolicy": ("policy", "Fixed", "Preferred")})


def page_root(name, column, outer):
    return W("QWidget", name, role="device page",
             layout=H(column, V(profile_item(), outer, spacing=10, stretch=(0, 1)),
                      spacing=12, margins=PAGE_MARGINS, stretch=(0, 1)))


def mouse_settings():
    stages = []
    for i in range(5):
        # The stage's switch sits outside its row: a switched-off row greys out, its switch not.
        stages.append(H(check("DPI_enable_check_%d" % i, None, tip="dpi_enable_tip", role="check: stage on"),
                        container("DPI_layout_%d" % i, H(
            W("QRadioButton", "DPI_select_check_%d" % i, group="dpi_select_group", tip="dpi_select_tip",
              role="option: the active stage"),
            label("dpi_stage_%d_text" % (i + 1), style="muted", minsize=(52, 0)),
            slider("DPI_slider_%d" % i, 0, 100, page=1, role="slider: sensitivity steps"),
            edit("DPI_edit_%d" % i, 5, True, width=64),
            swatch("DPI_color_option_%d" % i, ["#ffff0000", "#ff00ff00", "#ff0000ff", "#ffffff00", "#ffff00ff"][i],
                   size=(28, 24), role="button: stage colour (opens the colour picker)"),
            spacing=8), role="container: one sensitivity stage (greyed out while it is off)"),
                        spacing=8))
    dpi_page = page(V(H(title("dpi_title_text"), hspace(), label("dpi_hint_text", style="muted")), *stages,
                      vspace(), spacing=8))
    rates = H(*[tab("polling_rate_option_%d" % i, k, "polling_group", role="option: report rate",
                    minsize=(84, 36))
                for i, k in enumerate(["polling_125_text", "polling_250_text", "polling_500_text",
                                       "polling_1000_text"])], hspace(), spacing=8)
    rate_page = page(V(title("polling_title_text"), label("polling_hint_text", style="muted", wrap=True), rates,
                       vspace(), spacing=10))

    def row(key, widget):
        return H(label(key, style="muted", minsize=(150, 0)), widget, spacing=10)

    pointer_page = page(V(
        title("pointer_title_text"),
        row("pointer_speed_text", slider("pointer_speed_slider", 1, 20, page=1, ticks=True)),
        H(hspace(150 + 10), check("pointer_precision_check", "pointer_precision_text"), hspace()),
        row("scroll_speed_text", slider("scroll_speed_slider", 1, 100, page=1)),
        H(hspace(150 + 10), check("scrolls_page_check", "scrolls_page_text"), hspace()),
        row("double_click_text", slider("double_click_slider", 200, 900, page=50)),
        vspace(), spacing=10))
    options = H(*[tab("mouse_device_seting_option_%d" % i, k, "seting_group", checked=(i == 0),
                      role="option: settings page %d" % i)
                  for i, k in enumerate(["dpi_tab_text", "polling_tab_text", "pointer_tab_text"])],
                hspace(), spacing=4)
    return card(V(options, W("QFrame", None, style="hsep", props={"maximumSize": ("size", 16777215, 1),
                                                                    "minimumSize": ("size", 0, 1)}),
                  stacked("mouse_device_seting_switch", [dpi_page, rate_page, pointer_page],
                          role="tab layout: the mouse's settings pages"),
                  spacing=10, margins=(16, 12, 16, 16)))


def mouse_page():
    children = [key_button("key_%d" % k, x, y, w, h, "light/key_glow.png", role="key button: mouse button %d" % k)
                for k, x, y, w, h in geo.MOUSE_KEYS]
    children += [key_button("light_%d" % i, x, y, w, h, "light/led_dot.png", role="LED button")
                 for i, x, y, w, h in geo.mouse_leds()]
    lx, ly, lw, lh = geo.MOUSE_LOGO
    children.append(key_button("logo", lx, ly, lw, lh, "light/logo_glow.png", role="LED button: the logo"))
    column = picture_column("mouse_device_seting_layout",
                            select_panel("mouse_device_key_light", "device/mouse_body.png", geo.MOUSE_SIZE,
                                         children),
                            role="container: holds the mouse picture", default=True)
    outer = function_pages(
        [light_item(), panel_placeholder("KeySetControlUI", "KeySetControlItem", "panel: KeySetControl.ui"), None],
        [panel_placeholder("MacroSetControlUI", "MacroControlItem", "panel: MacroControl.ui"),
         panel_placeholder("ShootKeySetControlUI", "ShootControlItem", "panel: ShootControl.ui"),
         mouse_settings()])
    return UiFile("XML/DeviceXml/mousedevice.ui", page_root("mousedevice", column, outer))


def keyboard_system():
    """The keyboard's own settings: its switches and report rate beside its key repeat."""
    lw = 96  # label column

    def row(key, *widgets, spacing=8, name=None, role=None):
        return H(label(key, style="muted", minsize=(lw, 0), name=name, role=role), *widgets, hspace(),
                 spacing=spacing)

    options = card(V(
        title("keyboard_options_title_text"),
        check("winlockflag_option", "winlock_text", role="option: Windows key lock"),
        check("wflag_option", "wflag_text", role="option: W flag"),
        check("6flag_option", "key6_text", role="option: 6-key rollover"),
        row("polling_title_text",
            *[tab("polling_rate_option_%d" % i, k, "kb_polling_group", role="option: report rate", minsize=(64, 30))
              for i, k in enumerate(["polling_125_text", "polling_250_text", "polling_500_text",
                                     "polling_1000_text"])], spacing=4),
        vspace(), spacing=8, margins=(16, 12, 16, 12)))
    repeat = card(V(
        title("repeat_title_text"),
        H(label("repeat_rate_text", style="muted", minsize=(lw, 0)),
          slider("repeat_rate_slider", 0, 31, page=1, ticks=False), spacing=8),
        H(label("Repeat_Delay_Time", name="repeat_delay_time_label1", style="muted", minsize=(lw, 0),
                role="label: the code sets its text key"),
          *[radio("repeat_delay_check_%d" % i, k, "repeat_delay_group")
            for i, k in enumerate(["repeat_delay_0_text", "repeat_delay_1_text", "repeat_delay_2_text",
                                   "repeat_delay_3_text"])], hspace(), spacing=12),
        H(label("repeat_test_text", style="muted", minsize=(lw, 0)),
          W("QTextEdit", "repeat_input_richedit", role="edit (QTextEdit): a field to try the repeat settings",
            placeholder="repeat_test_placeholder", props={"minimumSize": ("size", 0, 44),
                                                          "maximumSize": ("size", 16777215, 64),
                                                          "acceptRichText": False}),
          button("reset_repeat_btn", "clear_text"), spacing=8),
        vspace(), spacing=10, margins=(16, 12, 16, 12)))
    return W("QWidget", "_keyboard_system", layout=H(options, repeat, spacing=12, stretch=(1, 1)))


def keyboard_page():
    keys, size = geo.keyboard_keys()
    children = [key_button("key_%d" % k, x, y, w, h, "light/key_glow.png", legend=geo.key_legend(k),
                           role="key button (carries the key's light)") for k, x, y, w, h in keys]
    pic = select_panel("device_key_light", "device/keyboard_body.png", size, children)
    outer = function_pages(
        [light_item(), panel_placeholder("KeySetControlUI", "KeySetControlItem", "panel: KeySetControl.ui"), None],
        [panel_placeholder("MacroSetControlUI", "MacroControlItem", "panel: MacroControl.ui"), None,
         keyboard_system()])
    # The board is wider than any column could be: it spans the page, the profile row and the
    # panels follow underneath.
    root = W("QWidget", "keyboarddevice", role="device page",
             layout=V(H(hspace(), pic, hspace(), spacing=0),
                      H(profile_item(), default_button(), spacing=12),
                      outer, spacing=8, margins=(12, 8, 12, 8), stretch=(0, 0, 1)))
    return UiFile("XML/DeviceXml/keyboarddevice.ui", root)


def mousepad_page():
    children = [key_button("light_%d" % i, x, y, w, h, "light/led_dot.png", role="LED button")
                for i, x, y, w, h in geo.pad_leds()]
    column = picture_column("device_key_light",
                            select_panel("mousepad_device_key_light", "device/mousepad_body.png", geo.PAD_SIZE,
                                         children),
                            role="container: holds the mouse pad picture")
    outer = function_pages([light_item(), None, None], [None, None, None])
    return UiFile("XML/DeviceXml/mousepaddevice.ui", page_root("mousepaddevice", column, outer))


def headset_page():
    children = [key_button("light_%d" % i, x, y, w, h, "light/led_dot.png", role="LED button")
                for i, x, y, w, h in geo.headset_leds()]
    column = picture_column("_headset_picture",
                            select_panel("device_key_light", "device/headset_body.png", geo.HEADSET_SIZE, children))
    outer = function_pages(
        [light_item(), panel_placeholder("Voice6533SetControlUI", "Voice6533ControlItem", "panel: Voice6533Control.ui"),
         panel_placeholder("MagicSetControlUI", "MagicControlItem", "panel: MagicControl.ui")],
        [panel_placeholder("VirtualSetControlUI", "VirtualSetControlItem", "panel: VirtualSet.ui"), None, None])
    return UiFile("XML/DeviceXml/hs6533device.ui", page_root("hs6533device", column, outer))


def all_files():
    return [main_window(), message_box(), about_window(), settings_window(), update_list_item(), tray_menu(),
            skin_frame(), colour_picker(),
            macro_action_menu(), device_option(), power_indicator(), profile_panel(), light_panel(),
            keyset_panel(), macro_panel(), shoot_panel(), voice_panel(), magic_panel(), virtual_panel(),
            mouse_page(), keyboard_page(), mousepad_page(), headset_page()]
