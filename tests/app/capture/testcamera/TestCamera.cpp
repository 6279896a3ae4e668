// A camera for tests: a GStreamer device provider that offers one "Video/Source" device, so
// QtMultimedia finds a camera on a machine without one. The camera shows a live test pattern,
// or, when MERROWBY_TEST_CAMERA_PICTURE names a PNG, that picture held still as a live stream
// (what a camera pointed at a printed code sees). With MERROWBY_TEST_CAMERAS=2 a second one,
// "Desk Camera", shows plain red. MERROWBY_TEST_CAMERA_BUSY makes the cameras started while it
// is set fail to open. MERROWBY_TEST_CAMERA_STALL names a file: the cameras started while it is
// set give no picture while that file exists (a camera that stops, or starts and gives nothing).
// Loaded through GST_PLUGIN_PATH by the capture tests only.

#include <gst/gst.h>

namespace {

struct TestCamera {
    GstDevice parent;
};
struct TestCameraClass {
    GstDeviceClass parentClass;
};

struct TestCameraProvider {
    GstDeviceProvider parent;
};
struct TestCameraProviderClass {
    GstDeviceProviderClass parentClass;
};

} // namespace

G_DEFINE_TYPE(TestCamera, test_camera, GST_TYPE_DEVICE)
G_DEFINE_TYPE(TestCameraProvider, test_camera_provider, GST_TYPE_DEVICE_PROVIDER)

namespace {

constexpr const char* pictureVariable = "MERROWBY_TEST_CAMERA_PICTURE";

GstElement* pictureSource(const gchar* path, const gchar* name)
{
    gchar* escaped = g_strescape(path, nullptr);
    gchar* description = g_strdup_printf("filesrc location=\"%s\" ! pngdec ! videoconvert ! videoscale ! "
                                         "video/x-raw,format=I420,width=640,height=480 ! "
                                         "imagefreeze is-live=true",
                                         escaped);
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    g_free(description);
    g_free(escaped);
    if (!bin) {
        g_clear_error(&error);
        return nullptr;
    }
    gst_object_set_name(GST_OBJECT(bin), name);
    return bin;
}

constexpr const char* secondName = "Desk Camera";

// While MERROWBY_TEST_CAMERA_BUSY is set, a camera started then can't be opened, as one that
// another program holds: its source fails as the pipeline starts.
GstElement* busySource(const gchar* name)
{
    GError* error = nullptr;
    GstElement* bin =
        gst_parse_bin_from_description("filesrc location=/nonexistent/test-camera ! videoconvert", TRUE, &error);
    if (!bin) {
        g_clear_error(&error);
        return nullptr;
    }
    gst_object_set_name(GST_OBJECT(bin), name);
    return bin;
}

// The camera's pictures are dropped while the file exists: looked at on the streaming thread,
// where the environment can't be read safely, so the path is the one given at the start.
GstPadProbeReturn stallWhileFileExists(GstPad*, GstPadProbeInfo*, gpointer path)
{
    return g_file_test(static_cast<const gchar*>(path), G_FILE_TEST_EXISTS) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

GstElement* stalling(GstElement* source)
{
    const gchar* path = g_getenv("MERROWBY_TEST_CAMERA_STALL");
    if (!source || !path || !*path)
        return source;
    if (GstPad* pad = gst_element_get_static_pad(source, "src")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, stallWhileFileExists, g_strdup(path), g_free);
        gst_object_unref(pad);
    }
    return source;
}

GstElement* createElement(GstDevice* device, const gchar* name)
{
    if (const gchar* busy = g_getenv("MERROWBY_TEST_CAMERA_BUSY"); busy && *busy)
        return busySource(name);
    gchar* shown = gst_device_get_display_name(device);
    const bool second = g_strcmp0(shown, secondName) == 0;
    g_free(shown);
    if (const gchar* picture = g_getenv(pictureVariable); picture && *picture && !second)
        return stalling(pictureSource(picture, name));
    GstElement* source = gst_element_factory_make("videotestsrc", name);
    if (source)
        g_object_set(source, "is-live", TRUE, nullptr);
    if (source && second)
        gst_util_set_object_arg(G_OBJECT(source), "pattern", "red");
    return stalling(source);
}

gpointer makeCamera(const char* shown, const char* path, bool preferred)
{
    GstCaps* caps = gst_caps_from_string("video/x-raw, format=(string)I420, width=(int)640, height=(int)480, "
                                         "framerate=(fraction)30/1; "
                                         "video/x-raw, format=(string)I420, width=(int)320, height=(int)240, "
                                         "framerate=(fraction)30/1");
    GstStructure* properties = gst_structure_new("testcameraprovider", "is-default", G_TYPE_BOOLEAN,
                                                 preferred ? TRUE : FALSE, "device.path", G_TYPE_STRING, path, nullptr);
    gpointer device = g_object_new(test_camera_get_type(), "display-name", shown, "device-class", "Video/Source",
                                   "caps", caps, "properties", properties, nullptr);
    gst_caps_unref(caps);
    gst_structure_free(properties);
    return device;
}

GList* probe(GstDeviceProvider*)
{
    GList* made = g_list_append(nullptr, makeCamera("Test Camera", "/dev/test-camera-0", true));
    if (g_strcmp0(g_getenv("MERROWBY_TEST_CAMERAS"), "2") == 0)
        made = g_list_append(made, makeCamera(secondName, "/dev/test-camera-1", false));
    return made;
}

// Started, the provider holds its cameras without announcing them: QtMultimedia 6.4 lists a
// camera once from the monitor's list at its start and once more for each announcement it reads
// later, so announced cameras would each show twice.
gboolean start(GstDeviceProvider* provider)
{
    GstBus* bus = gst_device_provider_get_bus(provider);
    gst_bus_set_flushing(bus, TRUE);
    GList* cameras = probe(provider);
    for (GList* at = cameras; at; at = at->next)
        gst_device_provider_device_add(provider, GST_DEVICE(at->data));
    g_list_free(cameras);
    gst_bus_set_flushing(bus, FALSE);
    gst_object_unref(bus);
    return TRUE;
}

void stop(GstDeviceProvider* provider)
{
    GList* cameras = gst_device_provider_get_devices(provider);
    for (GList* at = cameras; at; at = at->next)
        gst_device_provider_device_remove(provider, GST_DEVICE(at->data));
    g_list_free_full(cameras, gst_object_unref);
}

gboolean initPlugin(GstPlugin* plugin)
{
    return gst_device_provider_register(plugin, "testcameraprovider", GST_RANK_PRIMARY,
                                        test_camera_provider_get_type());
}

} // namespace

static void test_camera_class_init(TestCameraClass* type)
{
    GST_DEVICE_CLASS(type)->create_element = createElement;
}

static void test_camera_init(TestCamera*) {}

static void test_camera_provider_class_init(TestCameraProviderClass* type)
{
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(type);
    provider->probe = probe;
    provider->start = start;
    provider->stop = stop;
    gst_device_provider_class_set_static_metadata(provider, "Test camera", "Video/Source",
                                                  "A live test picture as a camera", "Merrowby tests");
}

static void test_camera_provider_init(TestCameraProvider*) {}

#define PACKAGE "merrowby-tests"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, testcamera, "A camera for tests", initPlugin, "1.0", "LGPL",
                  "merrowby", "merrowby")
