/*
 * Runs the display settings against a fake desktop: which modes are listed, what a start chooses
 * from the settings file, and what a save writes back. FakeDisplay answers the platform's queries
 * from plain fields, and Desktop fills them with a usual screen that the tests then alter. The
 * settings are process-wide state reached through accessors such as CurrentDisplayMode, so a test
 * that needs a fresh start calls ResetDisplaySettings and then sets settings_file again before
 * InitDisplaySettings.
 */
#include "core/display_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/display.h"
#include "support/recorders.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The tests set the public fields directly; an empty optional stands for a question the system
// could not answer.
class FakeDisplay : public platform::DisplayQuery {
 public:
  std::vector<platform::ScreenSize> AdapterModes() override { return modes; }
  std::optional<platform::ScreenSize> DesktopMode() override { return desktop; }
  std::optional<platform::ScreenSize> PrimaryMonitorSize() override {
    ++monitor_reads;
    return monitor;
  }
  std::optional<platform::ScreenSize> UsableSize() override { return usable; }
  platform::WindowFrame Frame() override { return frame; }
  bool GraphicsAvailable() override { return graphics; }
  // Remembers the window state it was asked for and looks the count up in the table. A count that
  // is not there gives nullopt, which means unsupported, rather than zero levels.
  std::optional<uint32_t> MultisampleQualityLevels(uint32_t samples, bool windowed) override {
    last_windowed = windowed;
    for (auto [count, levels] : multisample) {
      if (count == samples) return levels;
    }
    return std::nullopt;
  }

  std::vector<platform::ScreenSize> modes;
  std::optional<platform::ScreenSize> desktop;
  std::optional<platform::ScreenSize> monitor;
  std::optional<platform::ScreenSize> usable;  // none: the desktop does not say
  platform::WindowFrame frame;                 // none: no window manager, or it does not say
  bool graphics = true;
  std::vector<std::pair<uint32_t, uint32_t>> multisample;
  int monitor_reads = 0;
  // Starts as true, so the test that expects a fullscreen query also fails if no query is made.
  bool last_windowed = true;
};

// A desktop of 1920 x 1080 offering the usual modes, some twice (refresh rates), some too small.
FakeDisplay Desktop() {
  FakeDisplay display;
  display.modes = {{1920, 1080}, {1920, 1080}, {1600, 900}, {1280, 1024}, {1280, 720}, {1024, 768},
                   {800, 600},   {640, 480},   {640, 400},  {320, 240},   {2560, 1440}};
  display.desktop = platform::ScreenSize{1920, 1080};
  display.monitor = platform::ScreenSize{1920, 1080};
  // Pairs of sample count and quality levels: 2 and 4 samples, one level each.
  display.multisample = {{2, 1}, {4, 1}};
  return display;
}

class DisplaySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { DisplaySettings().settings_file = folder_ + "/settings.ini"; }

  // Writes the section the settings are read from, followed by the given lines. An earlier file is
  // replaced, since opening an ofstream truncates it.
  void Store(const std::string& values) {
    std::ofstream(folder_ + "/settings.ini") << "[Software\\Veltra Quorn\\Zanthelo\\Parameters]\n"
                                             << values;
  }
  std::string Stored() {
    std::ifstream in(folder_ + "/settings.ini");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::string Size(const DisplayMode& mode) {
    return std::to_string(mode.width) + "x" + std::to_string(mode.height);
  }

  // Declared before folder_, which is initialised from it; members are set up in order of
  // declaration.
  test_support::TempFolder scratch_{"display"};
  const std::string folder_ = scratch_.string();
};

TEST(AspectClasses, NearestRatioFirstOfEqualsWins) {
  const struct {
    uint32_t width, height, numerator, denominator;
  } cases[] = {
      {800, 600, 4, 3},    {1024, 768, 4, 3},    {1280, 1024, 5, 4},   {1280, 720, 16, 9},
      {1920, 1080, 16, 9}, {1680, 1050, 16, 10}, {1280, 768, 5, 3},    {1920, 1200, 16, 10},
      {1024, 1024, 1, 1},  {4000, 1000, 4, 1},   {2560, 1080, 22, 10}, {1360, 768, 16, 9},
      {0, 0, 1, 1},        {100, 0, 1, 1},
  };
  // The class is the nearest known ratio, not an exact one: 1360 / 768 is 1.771 and counts as 16:9
  // (1.778), and 2560 / 1080 is 2.37 and counts as 22:10. A height of 0 gives no ratio to compare,
  // and the result is 1:1.
  for (const auto& c : cases) {
    DisplayMode mode;
    mode.width = c.width;
    mode.height = c.height;
    AspectClass(mode);
    EXPECT_EQ(mode.aspect_numerator, c.numerator) << c.width << "x" << c.height;
    EXPECT_EQ(mode.aspect_denominator, c.denominator) << c.width << "x" << c.height;
  }
  EXPECT_EQ(NearestAspectIndex(1024, 768), 1);
  EXPECT_EQ(NearestAspectIndex(1920, 1080), 6);
}

TEST_F(DisplaySettingsTest, ListsFittingModesOnceInAscendingOrder) {
  FakeDisplay display = Desktop();
  EnumerateDisplayModes(display);
  std::vector<std::string> listed;
  for (const DisplayMode& mode : DisplayModeList())
    listed.push_back(Size(mode) + "#" + std::to_string(mode.index));
  // 640x400 and 320x240 are too small, 2560x1440 does not fit the monitor, 1920x1080 repeats.
  EXPECT_EQ(listed, (std::vector<std::string>{"640x480#6", "800x600#5", "1024x768#4", "1280x720#3",
                                              "1280x1024#2", "1600x900#1", "1920x1080#0"}));
  // The enumeration also fills in the desktop mode, with its aspect class.
  EXPECT_EQ(Size(DesktopDisplayMode()), "1920x1080");
  EXPECT_EQ(DesktopDisplayMode().aspect_numerator, 16u);
  EXPECT_EQ(display.monitor_reads, 1) << "the monitor is read once and kept";
}

TEST_F(DisplaySettingsTest, NoDisplayLeavesTheListAlone) {
  FakeDisplay display;
  // An entry placed by hand shows whether the enumeration touches the list. A display that offers
  // nothing leaves it alone; one with modes but no monitor size, as below, empties it.
  DisplayModeList() = {DisplayMode{800, 600, 4, 3, 0}};
  EnumerateDisplayModes(display);
  EXPECT_EQ(DisplayModeList().size(), 1u);

  FakeDisplay no_monitor = Desktop();
  no_monitor.monitor.reset();
  EnumerateDisplayModes(no_monitor);
  EXPECT_TRUE(DisplayModeList().empty()) << "nothing is known to fit";
}

TEST_F(DisplaySettingsTest, MultisampleListStartsWithNone) {
  FakeDisplay display = Desktop();
  EnumerateMultisampleModes(display);
  // The last two numbers are samples and quality. The first entry, with 0 samples, is the choice
  // of no multisampling and is there whatever the hardware offers, provided graphics are
  // available.
  EXPECT_EQ(MultisampleModeList(), (std::vector<MultisampleMode>{{0, 0, 0}, {1, 2, 1}, {2, 4, 1}}));
  FakeDisplay no_gl = Desktop();
  no_gl.graphics = false;
  // The list is shared state and still holds the three entries from above.
  MultisampleModeList().clear();
  EnumerateMultisampleModes(no_gl);
  EXPECT_TRUE(MultisampleModeList().empty());
}

TEST_F(DisplaySettingsTest, ChoiceFromTheStoredSettings) {
  // How the mode is chosen: a stored size that is listed is taken, and fullscreen at the desktop
  // size is taken even when unlisted. Any other stored size gives the first listed mode, or
  // 1024x768 if none is listed. With nothing usable stored, the largest listed mode is taken, or
  // 640x480 if there is none. One missing or malformed value discards the whole stored set, so its
  // fullscreen flag is dropped too.
  const struct {
    const char* name;
    const char* stored;  // null: no file
    int listed;          // 0: the desktop's modes, 1: none, 2: all but the desktop size
    bool unknown_desktop;
    const char* mode;
    int fullscreen;
    uint32_t samples;
  } cases[] = {
      {"first run: windowed, the largest listed mode, no multisampling", nullptr, 0, false,
       "1920x1080", 0, 0},
      {"a stored listed mode",
       "RESOLUTION_WIDTH=1280\nRESOLUTION_HEIGHT=720\nFULLSCREEN_MODE=0\nMSAA_SAMPLES=4\n"
       "MSAA_QUALITY=1\n",
       0, false, "1280x720", 0, 4},
      {"a missing value counts as nothing stored",
       "RESOLUTION_WIDTH=1280\nRESOLUTION_HEIGHT=720\nFULLSCREEN_MODE=1\n"
       "MSAA_SAMPLES=4\n",
       0, false, "1920x1080", 0, 0},
      {"a malformed value too",
       "RESOLUTION_WIDTH=1280\nRESOLUTION_HEIGHT=720p\nFULLSCREEN_MODE=0\nMSAA_SAMPLES=0\n"
       "MSAA_QUALITY=0\n",
       0, false, "1920x1080", 0, 0},
      {"a malformed file too", "RESOLUTION_WIDTH=1280\nnonsense\n", 0, false, "1920x1080", 0, 0},
      {"fullscreen at the desktop size is the desktop mode",
       "RESOLUTION_WIDTH=1920\nRESOLUTION_HEIGHT=1080\nFULLSCREEN_MODE=1\nMSAA_SAMPLES=0\nMSAA_"
       "QUALITY=0\n",
       2, false, "1920x1080", 1, 0},
      {"windowed at the unlisted desktop size is the first listed mode",
       "RESOLUTION_WIDTH=1920\nRESOLUTION_HEIGHT=1080\nFULLSCREEN_MODE=0\nMSAA_SAMPLES=0\nMSAA_"
       "QUALITY=0\n",
       2, false, "640x480", 0, 0},
      {"a size the display no longer offers falls to the first listed mode",
       "RESOLUTION_WIDTH=2560\nRESOLUTION_HEIGHT=1440\nFULLSCREEN_MODE=0\nMSAA_SAMPLES=0\nMSAA_"
       "QUALITY=0\n",
       0, false, "640x480", 0, 0},
      {"stored but nothing listed: 1024 x 768",
       "RESOLUTION_WIDTH=2560\nRESOLUTION_HEIGHT=1440\nFULLSCREEN_MODE=0\nMSAA_SAMPLES=0\nMSAA_"
       "QUALITY=0\n",
       1, false, "1024x768", 0, 0},
      {"an unknown desktop never becomes the mode",
       "RESOLUTION_WIDTH=0\nRESOLUTION_HEIGHT=0\nFULLSCREEN_MODE=1\nMSAA_SAMPLES=0\nMSAA_QUALITY="
       "0\n",
       1, true, "1024x768", 1, 0},
      {"nothing listed, nothing stored: 640 x 480", nullptr, 1, false, "640x480", 0, 0},
      {"an unsupported multisample pair falls to none",
       "RESOLUTION_WIDTH=800\nRESOLUTION_HEIGHT=600\nFULLSCREEN_MODE=0\nMSAA_SAMPLES=8\nMSAA_"
       "QUALITY=1\n",
       0, false, "800x600", 0, 0},
      {"the quality count must match too",
       "RESOLUTION_WIDTH=800\nRESOLUTION_HEIGHT=600\nFULLSCREEN_MODE=0\nMSAA_SAMPLES=4\nMSAA_"
       "QUALITY=0\n",
       0, false, "800x600", 0, 0},
  };
  for (const auto& c : cases) {
    ResetDisplaySettings();
    DisplaySettings().settings_file = folder_ + "/settings.ini";
    // Remove the previous row's file, or a row that stores nothing would read it.
    fs::remove(folder_ + "/settings.ini");
    if (c.stored != nullptr) Store(c.stored);
    FakeDisplay display = Desktop();
    if (c.listed == 1) display.modes.clear();
    // Takes out both 1920x1080 entries, since std::erase removes each equal element.
    if (c.listed == 2) std::erase(display.modes, platform::ScreenSize{1920, 1080});
    // With no desktop size known, a stored 0 x 0 must not pass for the desktop mode.
    if (c.unknown_desktop) display.desktop.reset();
    InitDisplaySettings(display);
    EXPECT_EQ(Size(CurrentDisplayMode()), c.mode) << c.name;
    EXPECT_EQ(FullscreenFlag(), c.fullscreen) << c.name;
    // The desktop offers 4 samples with one level, so a stored 4 with quality 1 is kept, while 8
    // with 1 and 4 with 0 both end as 0 samples.
    EXPECT_EQ(CurrentMultisampleMode().samples, c.samples) << c.name;
    EXPECT_EQ(DeviceClass(), 2) << c.name;
    EXPECT_FALSE(MultisampleModeList().empty()) << c.name;
  }
}

// The first window stays clear of the desktop's panels and docks.
TEST_F(DisplaySettingsTest, FirstRunFitsTheUsableArea) {
  const struct {
    platform::ScreenSize usable;
    const char* mode;
  } cases[] = {
      {{1920, 1080}, "1920x1080"},                           // nothing taken away
      {{1920, 1048}, "1600x900"},                            // a panel along one edge
      {{1856, 1080}, "1600x900"},                            // a dock at the side
      {{1279, 1000}, "1024x768"},  {{600, 400}, "640x480"},  // nothing fits: the smallest mode
  };
  // In 1920x1048 the full size is 32 rows too tall, so 1600x900 is the largest mode that fits. In
  // 1279x1000 the modes 1280 wide miss by one pixel, which leaves 1024x768.
  for (const auto& c : cases) {
    ResetDisplaySettings();
    DisplaySettings().settings_file = folder_ + "/settings.ini";
    FakeDisplay display = Desktop();
    display.usable = c.usable;
    InitDisplaySettings(display);
    EXPECT_EQ(Size(CurrentDisplayMode()), c.mode) << c.usable.width << "x" << c.usable.height;
    EXPECT_EQ(FullscreenFlag(), 0);
  }

  // A stored choice is the player's, whatever the usable area.
  Store(
      "RESOLUTION_WIDTH=1920\nRESOLUTION_HEIGHT=1080\nFULLSCREEN_MODE=0\nMSAA_SAMPLES=0\nMSAA_"
      "QUALITY=0\n");
  // The reset forgets the last row's choice of 640x480, so the size checked below comes from the
  // file.
  ResetDisplaySettings();
  DisplaySettings().settings_file = folder_ + "/settings.ini";
  FakeDisplay display = Desktop();
  display.usable = platform::ScreenSize{1920, 1048};
  InitDisplaySettings(display);
  EXPECT_EQ(Size(CurrentDisplayMode()), "1920x1080");
}

// The first window and the frame the window manager adds both fit the usable area, or the
// window's bottom ends up under a panel or off the screen.
TEST_F(DisplaySettingsTest, FirstRunLeavesRoomForTheWindowFrame) {
  const std::vector<platform::ScreenSize> laptop = {
      {1366, 768}, {1360, 768}, {1280, 720}, {1024, 768}, {1024, 576}, {800, 600}, {640, 480}};
  const std::vector<platform::ScreenSize> square = {
      {1280, 1024}, {1152, 864}, {1024, 768}, {800, 600}};
  // Left, top, right and bottom: this frame takes 2 columns and 21 rows from the usable area.
  const platform::WindowFrame title_bar{1, 20, 1, 1};
  const struct {
    const char* name;
    std::vector<platform::ScreenSize> modes;
    platform::ScreenSize monitor;
    platform::ScreenSize usable;
    platform::WindowFrame frame;
    const char* mode;
  } cases[] = {
      {"1366x768, a 30 px panel and a title bar",
       laptop,
       {1366, 768},
       {1366, 738},
       title_bar,
       "1024x576"},
      {"1366x768, a panel, no frame", laptop, {1366, 768}, {1366, 738}, {}, "1280x720"},
      {"1366x768, no panel, a title bar", laptop, {1366, 768}, {1366, 768}, title_bar, "1280x720"},
      {"1366x768 exactly filled", laptop, {1366, 768}, {1366, 768}, {}, "1366x768"},
      {"1280x1024, a panel and a title bar",
       square,
       {1280, 1024},
       {1280, 994},
       title_bar,
       "1152x864"},
      {"1920x1080, a panel and a thick frame",
       {},
       {1920, 1080},
       {1920, 1050},
       {4, 28, 4, 4},
       "1600x900"},
      {"a frame wider than the side dock leaves",
       {},
       {1920, 1080},
       {1900, 1080},
       {12, 0, 12, 0},
       "1600x900"},
  };
  // In the first row 1366x738 less the frame leaves 1364x717. 1280x720 is three rows too tall for
  // that, so 1024x576 is chosen; without the frame the same area takes 1280x720.
  for (const auto& c : cases) {
    ResetDisplaySettings();
    DisplaySettings().settings_file = folder_ + "/settings.ini";
    FakeDisplay display = Desktop();
    // A row without modes of its own keeps the list from Desktop.
    if (!c.modes.empty()) display.modes = c.modes;
    display.monitor = display.desktop = c.monitor;
    display.usable = c.usable;
    display.frame = c.frame;
    InitDisplaySettings(display);
    EXPECT_EQ(Size(CurrentDisplayMode()), c.mode) << c.name;
    EXPECT_EQ(FullscreenFlag(), 0) << c.name;
  }
}

TEST_F(DisplaySettingsTest, MultisampleLevelsAreAskedForTheStoredFullscreenState) {
  Store(
      "RESOLUTION_WIDTH=800\nRESOLUTION_HEIGHT=600\nFULLSCREEN_MODE=1\nMSAA_SAMPLES=0\nMSAA_"
      "QUALITY=0\n");
  FakeDisplay display = Desktop();
  InitDisplaySettings(display);
  // The stored fullscreen flag has to be read before the multisample query is made, or the query
  // would still ask about a window.
  EXPECT_FALSE(display.last_windowed);
}

TEST_F(DisplaySettingsTest, SaveWritesAllFiveValuesAndRefusesAZeroSize) {
  // A single zero side is enough to refuse the save, and no file may appear.
  CurrentDisplayMode() = DisplayMode{0, 768, 4, 3, 0};
  EXPECT_FALSE(SaveDisplaySettings());
  EXPECT_FALSE(fs::exists(folder_ + "/settings.ini"));

  CurrentDisplayMode() = DisplayMode{1280, 720, 16, 9, 3};
  FullscreenFlag() = 1;
  CurrentMultisampleMode() = MultisampleMode{2, 4, 1};
  ASSERT_TRUE(SaveDisplaySettings());
  // The keys come out in alphabetical order, not in the order in which they were set above.
  EXPECT_EQ(Stored(),
            "[Software\\Veltra "
            "Quorn\\Zanthelo\\Parameters]\nFULLSCREEN_MODE=1\nMSAA_QUALITY=1\nMSAA_SAMPLES=4\n"
            "RESOLUTION_HEIGHT=720\nRESOLUTION_WIDTH=1280\n");

  // And it reads back into the same choice.
  ResetDisplaySettings();
  DisplaySettings().settings_file = folder_ + "/settings.ini";
  FakeDisplay display = Desktop();
  InitDisplaySettings(display);
  EXPECT_EQ(Size(CurrentDisplayMode()), "1280x720");
  EXPECT_EQ(FullscreenFlag(), 1);
  // The file holds only samples and quality; the leading 2 is that of the matching entry in the
  // enumerated list.
  EXPECT_EQ(CurrentMultisampleMode(), (MultisampleMode{2, 4, 1}));
}

// A save that cannot be written says which file it was and why, and leaves nothing beside it.
TEST_F(DisplaySettingsTest, AFailedSaveNamesTheFileAndTheReason) {
  CurrentDisplayMode() = DisplayMode{1280, 720, 16, 9, 3};
  const struct {
    const char* what;
    std::string file;
    // The errno value whose strerror text must appear in the log.
    int error;
  } cases[] = {
      {"a file in place of its folder", folder_ + "/file/settings.ini", ENOTDIR},
      {"a folder in place of the file", folder_ + "/folder", EISDIR},
  };
  std::ofstream(folder_ + "/file") << "not a folder";
  // The second path is this folder itself, and a folder cannot be written as a file.
  fs::create_directories(folder_ + "/folder/inside");
  for (const auto& c : cases) {
    DisplaySettings().settings_file = c.file;
    testing_support::DebugRecorder log;
    EXPECT_FALSE(SaveDisplaySettings()) << c.what;
    EXPECT_NE(log.Text().find("The display settings were not saved to " + c.file + " (" +
                              std::strerror(c.error) + ")"),
              std::string::npos)
        << c.what << ": " << log.Text();
  }
  // The two entries are the file and the folder made above; a third would be something a failed
  // save left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

}  // namespace
