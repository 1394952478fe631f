// The Debian package of scripts/package: its files (the viewer stripped), its dependencies,
// lintian without an error, an install that apt-get finds possible (simulated), and the viewer
// run from the unpacked package. The machine is left as it is: only with
// FEUILLOIR_PACKAGE_INSTALL=1, as root, is the package installed with apt-get, run from
// /usr/bin and purged.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_drive.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;

const char kDeb[] = "feuilloir_" FEUILLOIR_VERSION "-1_amd64.deb";

const std::string kApt = "DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=120 ";

// The viewer of a package tree (/ once installed): its version, and without a terminal it says
// so after reading the piped text.
void ExpectViewerRuns(const fs::path& top) {
  const std::string viewer = Quote((top / "usr/bin/feuilloir").string());
  EXPECT_EQ(Shell(viewer + " --version"), "Feuilloir " FEUILLOIR_VERSION "\n");
  int status = 0;
  const std::string output = Shell("echo Bonjour | setsid -w " + viewer + " 2>&1", &status);
  EXPECT_EQ(status, 125) << output;
}

// Asked for, as root: apt-get installs the package, the viewer runs from /usr/bin, the purge
// removes all.
void ExpectInstallsRunsAndGoesAway(const std::string& deb) {
  int status = 0;
  std::string output = Shell(kApt + "install " + deb + " 2>&1", &status);
  ASSERT_EQ(status, 0) << output;
  ExpectViewerRuns("/");
  EXPECT_TRUE(fs::exists("/usr/share/man/man1/feuilloir.1.gz"));
  EXPECT_TRUE(fs::exists("/usr/share/doc/feuilloir/copyright"));
  output = Shell(kApt + "purge feuilloir 2>&1", &status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_FALSE(fs::exists("/usr/bin/feuilloir"));
  EXPECT_FALSE(fs::exists("/usr/share/doc/feuilloir"));
}

// One test, so that the package is built once: its files, lintian, then the install.
TEST(DebianPackage, HoldsTheStrippedViewerPassesLintianAndInstalls) {
  TempDir place;
  int status = 0;
  std::string output = Shell(Quote(std::string(FEUILLOIR_SOURCE_DIR) + "/scripts/package") + " --deb " +
                                 Quote(place.path().string()) + " 2>&1",
                             &status);
  ASSERT_EQ(status, 0) << output;
  // DIR receives the package alone.
  std::string names;
  for (const auto& entry : fs::directory_iterator(place.path())) names += entry.path().filename().string() + " ";
  EXPECT_EQ(names, std::string(kDeb) + " ");
  const std::string deb = Quote((place.path() / kDeb).string());

  const std::string contents = Shell("dpkg-deb -c " + deb);
  for (const char* file : {"./usr/bin/feuilloir", "./usr/share/man/man1/feuilloir.1.gz",
                           "./usr/share/doc/feuilloir/copyright", "./usr/share/doc/feuilloir/README.md",
                           "./usr/share/doc/feuilloir/changelog.Debian.gz"})
    EXPECT_NE(contents.find(std::string(file) + "\n"), std::string::npos) << file << " in\n" << contents;
  const std::string depends = Shell("dpkg-deb -f " + deb + " Depends");
  EXPECT_NE(depends.find("libc6 "), std::string::npos) << depends;
  EXPECT_EQ(depends.find("libstdc++"), std::string::npos) << "the viewer carries its C++ run-time: " << depends;
  EXPECT_EQ(depends.find("libtinfo"), std::string::npos) << "the viewer reads terminfo itself: " << depends;
  TempDir unpacked;
  Shell("dpkg-deb -x " + deb + " " + Quote(unpacked.path().string()));
  const std::string sections = Shell("readelf -S " + Quote((unpacked.path() / "usr/bin/feuilloir").string()));
  EXPECT_NE(sections.find(".text"), std::string::npos) << sections;
  EXPECT_EQ(sections.find(".symtab"), std::string::npos) << "the viewer is not stripped";
  EXPECT_EQ(sections.find(".debug"), std::string::npos) << "the viewer is not stripped";
  const std::string copyright = ReadHostFile(unpacked.path() / "usr/share/doc/feuilloir/copyright");
  EXPECT_NE(copyright.find("MIT License"), std::string::npos);
  EXPECT_NE(copyright.find("u_vga16.bdf"), std::string::npos);
  ExpectViewerRuns(unpacked.path());
  // apt-get finds its dependencies on this machine and would install it.
  output = Shell("apt-get -o DPkg::Lock::Timeout=120 install --simulate " + deb + " 2>&1", &status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("Inst feuilloir "), std::string::npos) << output;

  std::string not_done;  // the parts left out, for the skip
  if (Shell("command -v lintian").empty()) {
    not_done += "lintian is not installed (scripts/test installs it); ";
  } else {
    const std::string report = Shell("lintian --fail-on error " + deb + " 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("E: "), std::string::npos) << report;
  }

  // The real install only when asked: the simulated one stands for it.
  const char* install = std::getenv("FEUILLOIR_PACKAGE_INSTALL");
  if (install != nullptr && std::string(install) == "1") {
    if (geteuid() != 0) {
      not_done += "installing the package needs root";
    } else if (Shell("dpkg-query -W -f='${Status}' feuilloir 2>/dev/null").find("installed") != std::string::npos) {
      not_done += "a feuilloir package is installed already: left as it is";
    } else {
      ExpectInstallsRunsAndGoesAway(deb);
    }
  }
  if (!not_done.empty()) GTEST_SKIP() << not_done;
}

}  // namespace
