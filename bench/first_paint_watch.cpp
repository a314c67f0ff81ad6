// Times a windowed program's first painted frame as the X server sees it, the
// same way whatever toolkit the program uses: it starts the program, watches
// the windows that appear through the DAMAGE extension, and at the first
// drawing into a window whose _NET_WM_PID is the program's, reads that window
// back; once its pixels are no longer all one colour (the toolkit drew its
// content, not only a background) it prints "first paint <seconds since the
// start>" and ends the program. With --image it also writes what it read
// back, as a PPM file, to show what the first paint held.
//   bench_first_paint_watch [--timeout SECONDS] [--image FILE] PROGRAM [ARGS...]
// Run it on an X server whose root is one colour (Xvfb -br), so that a window
// without a background of its own does not read back as drawn.
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <signal.h>
#include <sys/select.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

// The DAMAGE protocol's requests and event, as its wire format gives them
// (the program needs no DAMAGE client library).
xcb_extension_t damage_extension = {"DAMAGE", 0};
constexpr uint8_t damage_query_version = 0;
constexpr uint8_t damage_create = 1;
constexpr uint8_t damage_subtract = 3;
constexpr uint8_t report_non_empty = 3;

struct DamageNotify {
    uint8_t response_type;
    uint8_t level;
    uint16_t sequence;
    uint32_t drawable;
    uint32_t damage;
    uint32_t timestamp;
    int16_t area[4];
    int16_t geometry[4];
};

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T* reply) {
    return Reply<T>(reply, &std::free);
}

double monotonic_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One request of the extension: its minor opcode and 32-bit fields.
unsigned int send_damage_request(xcb_connection_t* connection, uint8_t minor, const uint32_t* fields, size_t count,
                                 bool has_reply) {
    struct {
        uint8_t major;
        uint8_t minor;
        uint16_t length;
    } header{0, minor, 0};
    iovec parts[4];
    parts[2].iov_base = &header;
    parts[2].iov_len = sizeof header;
    parts[3].iov_base = const_cast<uint32_t*>(fields);
    parts[3].iov_len = count * sizeof(uint32_t);
    xcb_protocol_request_t request{2, &damage_extension, minor, has_reply ? uint8_t(1) : uint8_t(0)};
    return xcb_send_request(connection, has_reply ? XCB_REQUEST_CHECKED : 0, parts + 2, &request);
}

bool start_damage(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, &damage_extension);
    if (!data || !data->present) return false;
    const uint32_t version[] = {1, 1};
    const unsigned int sequence = send_damage_request(connection, damage_query_version, version, 2, true);
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply(connection, sequence, &error);
    std::free(error);
    if (!reply) return false;
    std::free(reply);
    return true;
}

void watch_window(xcb_connection_t* connection, xcb_window_t window) {
    const uint32_t fields[] = {xcb_generate_id(connection), window, report_non_empty};
    send_damage_request(connection, damage_create, fields, 3, false);
}

void take_damage(xcb_connection_t* connection, uint32_t damage) {
    const uint32_t fields[] = {damage, 0, 0};
    send_damage_request(connection, damage_subtract, fields, 3, false);
}

uint32_t window_pid(xcb_connection_t* connection, xcb_atom_t pid_atom, xcb_window_t window) {
    auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pid_atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) return 0;
    uint32_t pid = 0;
    std::memcpy(&pid, xcb_get_property_value(reply.get()), 4);
    return pid;
}

void write_ppm(const char* file, const uint32_t* pixels, int width, int height) {
    FILE* out = std::fopen(file, "wb");
    if (!out) return;
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    for (int i = 0; i < width * height; ++i) {
        const unsigned char rgb[] = {uint8_t(pixels[i] >> 16), uint8_t(pixels[i] >> 8), uint8_t(pixels[i])};
        std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
}

// Whether the part of the window on the screen is drawn: it holds more than
// one colour, and the black the server leaves in a window not yet drawn into
// (the root's, under Xvfb -br) is at most a twentieth of it.
bool drawn(xcb_connection_t* connection, const xcb_screen_t* screen, xcb_window_t window, const char* image_file) {
    auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    auto at = owned(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr));
    if (!geometry || !at) return false;
    // A read of a window must stay on the screen.
    const int left = std::max(0, -int(at->dst_x)), top = std::max(0, -int(at->dst_y));
    const int right = std::min(int(geometry->width), int(screen->width_in_pixels) - at->dst_x);
    const int bottom = std::min(int(geometry->height), int(screen->height_in_pixels) - at->dst_y);
    if (right <= left || bottom <= top) return false;
    auto image = owned(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(left), int16_t(top),
                      uint16_t(right - left), uint16_t(bottom - top), ~0u),
        nullptr));
    if (!image || image->depth < 24) return false;
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
    const size_t count = size_t(xcb_get_image_data_length(image.get())) / 4;
    if (count != size_t(right - left) * size_t(bottom - top)) return false;
    size_t black = 0;
    bool several = false;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t colour = pixels[i] & 0xffffff;
        black += colour == 0;
        several = several || colour != (pixels[0] & 0xffffff);
    }
    if (!several || black * 20 > count) return false;
    if (image_file) write_ppm(image_file, pixels, right - left, bottom - top);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    double timeout = 30;
    const char* image_file = nullptr;
    for (; first + 1 < argc; first += 2) {
        if (std::strcmp(argv[first], "--timeout") == 0) {
            timeout = std::atof(argv[first + 1]);
        } else if (std::strcmp(argv[first], "--image") == 0) {
            image_file = argv[first + 1];
        } else {
            break;
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: bench_first_paint_watch [--timeout SECONDS] [--image FILE] PROGRAM [ARGS...]\n");
        return 2;
    }
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!start_damage(connection)) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 2;
    }
    const char pid_name[] = "_NET_WM_PID";
    auto atom = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(pid_name)), pid_name), nullptr));
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    const uint8_t damage_event = xcb_get_extension_data(connection, &damage_extension)->first_event;

    const double started = monotonic_seconds();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "cannot start %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }
    const auto end_child = [child] {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    };

    std::set<xcb_window_t> others;  // windows of other programs (the window manager's frames)
    const int fd = xcb_get_file_descriptor(connection);
    while (monotonic_seconds() - started < timeout) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (!event) {
            if (xcb_connection_has_error(connection)) break;
            if (waitpid(child, nullptr, WNOHANG) == child) {
                std::fprintf(stderr, "%s ended before its first paint\n", argv[first]);
                return 1;
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd, &readable);
            timeval wait{0, 20000};
            select(fd + 1, &readable, nullptr, nullptr, &wait);
            continue;
        }
        const double seen = monotonic_seconds();
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            watch_window(connection, reinterpret_cast<xcb_create_notify_event_t*>(event)->window);
            xcb_flush(connection);
        } else if (type == damage_event) {
            const auto* notify = reinterpret_cast<const DamageNotify*>(event);
            take_damage(connection, notify->damage);
            if (!others.count(notify->drawable)) {
                const uint32_t pid = window_pid(connection, atom ? atom->atom : XCB_NONE, notify->drawable);
                if (pid != 0 && pid != uint32_t(child)) others.insert(notify->drawable);
                if (pid == uint32_t(child) && drawn(connection, screen, notify->drawable, image_file)) {
                    std::printf("first paint %.4f\n", seen - started);
                    std::fflush(stdout);
                    std::free(event);
                    end_child();
                    return 0;
                }
            }
        }
        std::free(event);
    }
    std::fprintf(stderr, "no first paint of %s within %g s\n", argv[first], timeout);
    end_child();
    return 1;
}
