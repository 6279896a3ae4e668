// hold-key-grab KEYSYM MODIFIERS: another X client that grabs a key on the root window (with
// its Caps Lock and Num Lock variants), says "held" (or "refused") on standard output and keeps
// the grab until its standard input closes. The global shortcuts' tests use it to hold keys
// the program then can't have.
// hold-key-grab remap FROM TO: every key whose symbols start with FROM gets TO in their place,
// as a change of layout does; says "remapped" and ends.

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

int remap(xcb_keysym_t from, xcb_keysym_t to)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping)
        return 1;
    const int per = mapping->keysyms_per_keycode;
    std::vector<xcb_keysym_t> syms(xcb_get_keyboard_mapping_keysyms(mapping),
                                   xcb_get_keyboard_mapping_keysyms(mapping) + count * per);
    std::free(mapping);
    for (int code = 0; code < count; ++code) {
        if (syms[std::size_t(code * per)] != from)
            continue;
        std::vector<xcb_keysym_t> row(std::size_t(per), to);
        xcb_change_keyboard_mapping(connection, 1, xcb_keycode_t(setup->min_keycode + code), uint8_t(per), row.data());
    }
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); // a round trip
    xcb_disconnect(connection);
    std::puts("remapped");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string_view(argv[1]) == "remap")
        return remap(xcb_keysym_t(std::strtoul(argv[2], nullptr, 0)), xcb_keysym_t(std::strtoul(argv[3], nullptr, 0)));
    if (argc != 3) {
        std::fputs("usage: hold-key-grab KEYSYM MODIFIERS (numbers; 0x for hexadecimal)\n", stderr);
        return 64;
    }
    const xcb_keysym_t keysym = xcb_keysym_t(std::strtoul(argv[1], nullptr, 0));
    const uint16_t modifiers = uint16_t(std::strtoul(argv[2], nullptr, 0));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("hold-key-grab: no display\n", stderr);
        return 1;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping)
        return 1;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    const int per = mapping->keysyms_per_keycode;
    bool refused = false;
    bool found = false;
    for (int code = 0; code < count; ++code) {
        if (syms[code * per] != keysym)
            continue;
        found = true;
        for (const int lock :
             {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
            xcb_generic_error_t* error =
                xcb_request_check(connection, xcb_grab_key_checked(connection, 1, root, uint16_t(modifiers | lock),
                                                                   xcb_keycode_t(setup->min_keycode + code),
                                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (error) {
                refused = true;
                std::free(error);
            }
        }
    }
    std::free(mapping);
    std::puts(!found ? "no such key" : refused ? "refused" : "held");
    std::fflush(stdout);
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
    xcb_disconnect(connection);
    return refused || !found ? 1 : 0;
}
