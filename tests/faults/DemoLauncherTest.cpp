// SPDX-License-Identifier: GPL-3.0-or-later
// sonmira-demo as installed: the launcher, the program beside it in bin/ and the demo under
// share/sonmira, in a scratch prefix, with a scratch HOME.
#include "tests/faults/Patience.h"
#include "tests/faults/RunSteps.h"
#include "tests/support/ReadFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace sonmira::faults {
namespace {

namespace fs = std::filesystem;

// Root of the source tree, taken from the build definition.
const fs::path kSource = SONMIRA_SOURCE_DIR;

using testing::readFile;

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The demo files the package installs, relative to share/sonmira.
std::vector<fs::path> demoFiles() {
    // Scans examples/demo and examples/Images one level deep and keeps only .ini, .wav and .bmp
    // files as paths such as "demo/demo.ini"; their order follows the directory iterator.
    std::vector<fs::path> files;
    for (const char* part : {"demo", "Images"})
        for (const auto& entry : fs::directory_iterator(kSource / "examples" / part)) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".ini" || extension == ".wav" || extension == ".bmp")
                files.push_back(fs::path(part) / entry.path().filename());
        }
    return files;
}

// PREFIX/bin/sonmira-demo, PREFIX/bin/sonmira and PREFIX/share/sonmira, read-only as the
// package leaves them for an ordinary user.
struct InstalledDemo {
    // Copies the launcher script, links the built program as bin/sonmira and copies each demo file
    // as 0444; copy_file fails on an existing target, so each prefix serves one instance.
    explicit InstalledDemo(const fs::path& prefix)
        : launcher(prefix / "bin/sonmira-demo"), share(prefix / "share/sonmira") {
        fs::create_directories(prefix / "bin");
        fs::copy_file(kSource / "packaging/sonmira-demo", launcher);
        fs::create_symlink(SONMIRA_PROGRAM, prefix / "bin/sonmira");
        for (const fs::path& file : demoFiles()) {
            fs::create_directories((share / file).parent_path());
            fs::copy_file(kSource / "examples" / file, share / file);
            fs::permissions(share / file, fs::perms(0444));
        }
    }
    fs::path launcher;
    fs::path share;
};

// Reads the Linux /proc link of the process's current directory.
fs::path workingDirectory(pid_t pid) {
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd");
}

class DemoLauncher : public ::testing::Test {
protected:
    // Starts the launcher with `arguments` and waits for the setup window.
    std::unique_ptr<SonmiraProgram> start(const std::vector<std::string>& arguments = {}) {
        // The launcher's path comes first and the given arguments follow it; HOME points at
        // m_home, which the fixture itself never creates.
        ProgramOptions options = m_scene.programOptions();
        options.launcher = {m_installed.launcher.string()};
        options.launcher.insert(options.launcher.end(), arguments.begin(), arguments.end());
        options.environment["HOME"] = m_home.string();
        return std::make_unique<SonmiraProgram>(m_scene.desktop, options);
    }

    FaultScene m_scene;
    // Members are initialised in declaration order, so m_scene's folder exists before these two
    // paths are built from it.
    InstalledDemo m_installed{fs::path(m_scene.folder.path()) / "usr"};
    fs::path m_home = fs::path(m_scene.folder.path()) / "home";
};

TEST_F(DemoLauncher, CopiesTheDemoIntoHomeAndKeepsWhatTheUserChangedThere) {
    fs::create_directory(m_home);
    const fs::path copy = m_home / "Sonmira demo";
    {
        // The inner scope destroys the program object before the copied files are checked.
        const auto program = start();
        EXPECT_EQ(workingDirectory(program->pid()), copy / "demo");
    }
    for (const fs::path& file : demoFiles()) {
        ASSERT_TRUE(fs::is_regular_file(copy / file)) << file;
        EXPECT_EQ(readFile(copy / file), readFile(m_installed.share / file)) << file;
        // The installed files are read-only, but each copy must be writable by its owner so the
        // user can edit it.
        EXPECT_NE(fs::status(copy / file).permissions() & fs::perms::owner_write, fs::perms::none)
            << file << " cannot be changed by its owner";
    }

    // Changes a user could make to the copy: an edited parameter file, an earlier results file and
    // a deleted picture.
    writeText(copy / "demo/demo.ini", "[nStim]\nnStimuli=0\n");
    writeText(copy / "demo/Out.dat", "results of an earlier run\r\n");
    fs::remove(copy / "Images/Cross.bmp");
    {
        const auto program = start();
        EXPECT_EQ(workingDirectory(program->pid()), copy / "demo");
    }
    // The second start keeps the user's files as they are and copies back only the picture that is
    // missing.
    EXPECT_EQ(readFile(copy / "demo/demo.ini"), "[nStim]\nnStimuli=0\n");
    EXPECT_EQ(readFile(copy / "demo/Out.dat"), "results of an earlier run\r\n");
    EXPECT_EQ(readFile(copy / "Images/Cross.bmp"),
              readFile(m_installed.share / "Images/Cross.bmp"));
}

TEST_F(DemoLauncher, CopiesIntoTheFolderGivenAndStartsThere) {
    // The space in the name and parents that do not exist yet both have to be handled by the
    // launcher.
    const fs::path folder = fs::path(m_scene.folder.path()) / "my experiments/demo copy";
    const auto program = start({folder.string()});
    EXPECT_EQ(workingDirectory(program->pid()), folder / "demo");
    EXPECT_TRUE(fs::is_regular_file(folder / "demo/demo.ini"));
    EXPECT_TRUE(fs::is_regular_file(folder / "Images/Tick.bmp"));
    // HOME is never created when a folder is given.
    EXPECT_FALSE(fs::exists(m_home));
}

// "FILE" in `arguments` is replaced by a path below a regular file; `status` is the expected exit
// status and `message` a text the output must contain.
struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    bool withHome;
    bool demoInstalled;
    int status;
    const char* message;
};

class DemoLauncherRefuses : public ::testing::TestWithParam<RefusalCase> {};

// These end before the program starts: no display needed.
TEST_P(DemoLauncherRefuses, WithAStatusAndAMessage) {
    const RefusalCase& refusal = GetParam();
    const testing::TempFolder folder;
    const InstalledDemo installed(fs::path(folder.path()) / "usr");
    // A regular file, so "a-file/demo" below it cannot be created as a folder.
    writeText(fs::path(folder.path()) / "a-file", "");
    if (!refusal.demoInstalled)
        fs::remove_all(installed.share / "Images");
    std::vector<std::string> command = {installed.launcher.string()};
    for (const std::string& argument : refusal.arguments)
        command.push_back(argument == "FILE" ? folder / "a-file/demo" : argument);
    testing::ProcessOptions options;
    // A null value removes the variable from the child's environment.
    options.environment["HOME"] = refusal.withHome ? std::optional(folder.path()) : std::nullopt;
    options.environment["DISPLAY"] = std::nullopt;
    options.outputFile = folder / "output";

    testing::ChildProcess launcher(command, options);
    const int status = launcher.wait();
    ASSERT_TRUE(WIFEXITED(status)) << testing::describeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), refusal.status);
    EXPECT_NE(readFile(folder / "output").find(refusal.message), std::string::npos)
        << readFile(folder / "output");
    // No copy is left in the temporary folder, which is HOME whenever a case sets one.
    EXPECT_FALSE(fs::exists(fs::path(folder.path()) / "Sonmira demo"));
}

// Each case's `name` becomes the suffix of its test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoLauncherRefuses,
    ::testing::Values(
        RefusalCase{"UnknownOption", {"--folder"}, true, true, 2, "unknown option \"--folder\""},
        RefusalCase{"TwoFolders", {"a", "b"}, true, true, 2, "Usage: sonmira-demo [FOLDER]"},
        RefusalCase{"NoHomeAndNoFolder", {}, false, true, 2, "HOME is not set"},
        RefusalCase{"FolderCannotBeMade", {"FILE"}, true, true, 1, "cannot create the folder"},
        RefusalCase{"DemoNotInstalled", {}, true, false, 1, "the demo is missing"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace sonmira::faults
