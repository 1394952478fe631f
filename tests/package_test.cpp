// The Debian package of scripts/package: its files (the viewer stripped), its dependencies,
// lintian without an error, and, as root, an install with apt-get, a run of the installed
// viewer and a removal that leaves nothing behind.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_drive.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;

const char kDeb[] = "feuilloir_0.4-1_amd64.deb";

// As root: apt-get installs the package, the viewer runs from /usr/bin, the purge removes all.
void ExpectInstallsRunsAndGoesAway(const std::string& deb) {
  int status = 0;
  const std::string apt = "DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=120 ";
  std::string output = Shell(apt + "install " + deb + " 2>&1", &status);
  ASSERT_EQ(status, 0) << output;
  EXPECT_EQ(Shell("/usr/bin/feuilloir --version"), "Feuilloir 0.4\n");
  EXPECT_TRUE(fs::exists("/usr/share/man/man1/feuilloir.1.gz"));
  EXPECT_TRUE(fs::exists("/usr/share/doc/feuilloir/copyright"));
  // Without a terminal it says so, after reading the piped text.
  output = Shell("echo Bonjour | setsid -w /usr/bin/feuilloir 2>&1", &status);
  EXPECT_EQ(status, 125) << output;
  output = Shell(apt + "purge feuilloir 2>&1", &status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_FALSE(fs::exists("/usr/bin/feuilloir"));
  EXPECT_FALSE(fs::exists("/usr/share/doc/feuilloir"));
}

// One test, so that the package is built once: its files, lintian, then the install.
TEST(DebianPackage, HoldsTheStrippedViewerPassesLintianInstallsAndGoesAway) {
  TempDir place;
  int status = 0;
  std::string output = Shell(Quote(std::string(FEUILLOIR_SOURCE_DIR) + "/scripts/package") + " --deb " +
                                 Quote(place.path().string()) + " 2>&1",
                             &status);
  ASSERT_EQ(status, 0) << output;
  const std::string deb = Quote((place.path() / kDeb).string());

  const std::string contents = Shell("dpkg-deb -c " + deb);
  for (const char* file : {"./usr/bin/feuilloir", "./usr/share/man/man1/feuilloir.1.gz",
                           "./usr/share/doc/feuilloir/copyright", "./usr/share/doc/feuilloir/README.md",
                           "./usr/share/doc/feuilloir/changelog.Debian.gz"})
    EXPECT_NE(contents.find(std::string(file) + "\n"), std::string::npos) << file << " in\n" << contents;
  const std::string depends = Shell("dpkg-deb -f " + deb + " Depends");
  for (const char* library : {"libc6 ", "libstdc++6 "})
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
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

  std::string not_done;  // the parts left out, for the skip
  if (Shell("command -v lintian").empty()) {
    not_done += "lintian is not installed (scripts/test installs it); ";
  } else {
    const std::string report = Shell("lintian --fail-on error " + deb + " 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("E: "), std::string::npos) << report;
  }

  if (geteuid() != 0) {
    not_done += "installing the package needs root";
  } else if (Shell("dpkg-query -W -f='${Status}' feuilloir 2>/dev/null").find("installed") != std::string::npos) {
    not_done += "a feuilloir package is installed already: left as it is";
  } else {
    ExpectInstallsRunsAndGoesAway(deb);
  }
  if (!not_done.empty()) GTEST_SKIP() << not_done;
}

}  // namespace
