// What a packager ships: resources the builder writes (manifest, version,
// icon), read back by inspect and, on their own, by wrestool; and
// Authenticode signatures, made by osslsigncode with a throw-away
// certificate, afterwards or by build --sign. Guards against a resource tree
// Windows tools cannot read, an icon that loses an image, a signature that
// breaks the program's own check or the archive, and a signing step that
// lets a bad signature through.
#include <gtest/gtest.h>

#include "support.h"

// A self-signed certificate and key, and the same as PKCS#12 with the
// password "secret".
static void MakeCertificate(const TempDir& dir) {
  // Runs in the temporary folder, so every relative name lands there. Because of -nodes, key.pem
  // has no password; cert.p12 bundles the key and certificate under "secret". printf writes the
  // password file with no trailing newline. Each step is chained with &&, so a failure stops the
  // rest, and 2>&1 puts openssl's errors into the output shown on failure.
  RunResult r = Shell("cd '" + dir.path +
                      "' && openssl req -x509 -newkey rsa:2048 -keyout key.pem -out cert.pem -days 2 -nodes "
                      "-subj '/CN=Ombrex Test Signer' 2>&1 && openssl pkcs12 -export -out cert.p12 -inkey key.pem "
                      "-in cert.pem -passout pass:secret 2>&1 && printf secret > password");
  // An ASSERT in a void helper returns only from the helper, so the calling test keeps running and
  // later shows the failure again as a signing error.
  ASSERT_EQ(r.status, 0) << r.output;
}

// An icon of three sizes, made by ImageMagick.
static std::string MakeIcon(const TempDir& dir) {
  // Draws a 64x64 transparent image holding a red circle, then packs it into one .ico resized to
  // 48, 32 and 16 pixels; the resource test expects exactly these three sizes, in this order, in
  // inspect's icon group line.
  RunResult r = Shell("cd '" + dir.path +
                      "' && convert -size 64x64 xc:none -fill '#d03030' -draw 'circle 32,32 32,4' big.png && "
                      "convert big.png -define icon:auto-resize=48,32,16 app.ico");
  // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT; on
  // failure the path is still returned and the build that uses it fails later.
  EXPECT_EQ(r.status, 0) << r.output;
  return dir / "app.ico";
}

// Writes a tree under dir/src and builds it with the given stub into out; the caller's options go
// between the fixed arguments and the source folder, which is always the last argument.
static RunResult Build(const TempDir& dir, const StubFile& stub, const std::string& out,
                       std::vector<std::string> options) {
  MakeTree(dir / "src");
  std::vector<std::string> argv = {Builder(), "build", "--stub", stub.path, "-o", out};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(dir / "src");
  return RunProgram(argv);
}

// Parameterised over the stubs from StubsUnderTest, so each TEST_P below runs once per stub.
class ShippingTest : public testing::TestWithParam<StubFile> {};

TEST_P(ShippingTest, ResourcesReadBackByInspectAndByWrestool) {
  TempDir dir;
  std::string icon = MakeIcon(dir);
  // The baseline build takes no options and must still carry a manifest resource: type 24, name 1,
  // language 1033, with asInvoker and five supportedOS entries.
  RunResult built = Build(dir, GetParam(), dir / "plain.exe", {});
  ASSERT_EQ(built.status, 0) << built.output;
  RunResult plain = RunProgram({Builder(), "inspect", dir / "plain.exe"});
  EXPECT_NE(plain.output.find("24/1 lang 1033"), std::string::npos) << plain.output;
  EXPECT_NE(plain.output.find("manifest, execution level asInvoker, 5 supportedOS entries"), std::string::npos);
  // This searches for "version" anywhere in inspect's output, so any mention of the word fails,
  // not only a version resource.
  EXPECT_EQ(plain.output.find("version"), std::string::npos) << "no version resource unless asked for";

  // "productname" is given in lower case and holds a non-ASCII value, yet inspect must print it as
  // ProductName with "Demo Café" intact.
  built = Build(dir, GetParam(), dir / "out.exe",
                {"--elevation", "requireAdministrator", "--icon", icon, "--version-info", "productname=Demo Café",
                 "--version-info", "FileVersion=1.2.3.4", "--version-info", "CompanyName=Example Ltd",
                 "--version-info", "OriginalFilename=setup.exe"});
  ASSERT_EQ(built.status, 0) << built.output;
  RunResult inspected = RunProgram({Builder(), "inspect", dir / "out.exe"});
  EXPECT_EQ(inspected.status, 0) << inspected.output;
  // Each string is searched for on its own, and the column spacing must match inspect's layout
  // character for character.
  for (const char* expected : {"manifest, execution level requireAdministrator",
                               "icon group: 48x48 32-bit, 32x32 32-bit, 16x16 32-bit", "(fixed)          FileVersion 1.2.3.4",
                               "ProductName      \"Demo Café\"", "CompanyName      \"Example Ltd\"",
                               "OriginalFilename \"setup.exe\""})
    EXPECT_NE(inspected.output.find(expected), std::string::npos) << expected << "\n" << inspected.output;
  // unzip -t tests the archive inside the executable, which must stay a readable zip after
  // resources are added.
  EXPECT_EQ(RunProgram({"unzip", "-t", "-qq", dir / "out.exe"}).status, 0);

  // wrestool reads the tree on its own: the icon's images are the file's.
  RunResult group = Shell("wrestool -x --type=14 '" + dir / "out.exe" + "' > '" + dir / "back.ico" + "'");
  ASSERT_EQ(group.status, 0) << group.output;
  Bytes original = ReadBytes(icon), back = ReadBytes(dir / "back.ico");
  // Checking the size first keeps std::equal from reading past the end of back; the original icon
  // must then appear byte for byte at the start of the extracted one, which may be longer.
  ASSERT_GE(back.size(), original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), back.begin()));
  // --raw writes the stored manifest to standard output, so the elevation level is checked in the
  // XML itself rather than in inspect's summary.
  RunResult manifest = Shell("wrestool -x --raw --type=24 '" + dir / "out.exe" + "'");
  EXPECT_NE(manifest.output.find("level=\"requireAdministrator\""), std::string::npos) << manifest.output;
}

TEST_P(ShippingTest, SignedAfterwardsTheProgramStillPassesItsCheck) {
  TempDir dir;
  MakeCertificate(dir);
  // Each case pairs build options with the exit status and message the builder's test command must
  // give once the file is signed.
  struct Case {
    const char* label;
    std::vector<std::string> options;
    int status;
    const char* says;
  };
  // Without options the signed file passes (status 0), and the certificate is reported as
  // untrusted because it is self-signed. With --strict-crc the program's own check covers the PE
  // headers, which signing changes, so the check fails with status 1 and the reason.
  const Case cases[] = {
      {"default", {}, 0, "signed by /CN=Ombrex Test Signer; the signature verifies; the signer's certificate is not trusted"},
      {"strict", {"--strict-crc"}, 1, "this file was signed after it was built, and its own check covers the PE headers"},
  };
  for (const Case& c : cases) {
    std::string out = dir / (std::string(c.label) + ".exe"), signedFile = dir / (std::string(c.label) + "-signed.exe");
    RunResult built = Build(dir, GetParam(), out, c.options);
    ASSERT_EQ(built.status, 0) << built.output;
    // Signs with a SHA-256 digest, taking the password from the file, and writes a separate output
    // so that the unsigned build is left as it was.
    RunResult sign = RunProgram({"osslsigncode", "sign", "-h", "sha256", "-pkcs12", dir / "cert.p12", "-readpass",
                                 dir / "password", "-in", out, "-out", signedFile});
    ASSERT_EQ(sign.status, 0) << sign.output;
    RunResult tested = RunProgram({Builder(), "test", signedFile});
    EXPECT_EQ(tested.status, c.status) << c.label << "\n" << tested.output;
    EXPECT_NE(tested.output.find(c.says), std::string::npos) << c.label << "\n" << tested.output;
    RunResult inspected = RunProgram({Builder(), "inspect", signedFile});
    // inspect must end with the same status as test does for the same signed file.
    EXPECT_EQ(inspected.status, c.status) << inspected.output;
    EXPECT_NE(inspected.output.find("signer               /CN=Ombrex Test Signer"), std::string::npos) << inspected.output;
    // Signing appends data, yet unzip must still find and test the archive.
    EXPECT_EQ(RunProgram({"unzip", "-t", "-qq", signedFile}).status, 0) << c.label;
  }
  // A byte of the archive changed after signing: the program's check does
  // not cover it, the signature does.
  Bytes spoilt = ReadBytes(dir / "default-signed.exe");
  Sfx sfx;
  ASSERT_TRUE(ReadSfx(dir / "default-signed.exe", sfx));
  // ReadSfx supplies the end record's offset; the byte 30 before it has its lowest bit flipped,
  // and at() throws if that offset falls outside the file.
  spoilt.at(sfx.endRecordOffset - 30) ^= 1;
  WriteBytes(dir / "default-signed.exe", spoilt);
  RunResult tested = RunProgram({Builder(), "test", dir / "default-signed.exe"});
  // Status 1, with the message about the signature, shows that the signature check caught the
  // change that the program's own check passes.
  EXPECT_EQ(tested.status, 1);
  EXPECT_NE(tested.output.find("but the signature does NOT verify"), std::string::npos) << tested.output;
}

TEST_P(ShippingTest, BuildSignsAndVerifies) {
  TempDir dir;
  MakeCertificate(dir);
  std::string p12 = dir / "cert.p12";
  struct Case {
    const char* label;
    std::vector<std::string> options;
    const char* refusal;  // nullptr: signed
  };
  const Case cases[] = {
      {"p12_password_file", {"--sign", p12, "--sign-password-file", dir / "password", "--sign-description", "Demo"}, nullptr},
      {"p12_password_env", {"--sign", p12, "--sign-password-env", "OMBREX_TEST_PASSWORD"}, nullptr},
      {"certificate_and_key", {"--sign-cert", dir / "cert.pem", "--sign-key", dir / "key.pem"}, nullptr},
      {"wrong_password", {"--sign", p12, "--sign-password-env", "OMBREX_TEST_WRONG"},
       "--sign: osslsigncode could not sign the self-extractor, so it was not written"},
      {"unset_variable", {"--sign", p12, "--sign-password-env", "OMBREX_TEST_UNSET"},
       "--sign-password-env OMBREX_TEST_UNSET: the variable is not set"},
      // A signature appended to disk 1 would be read as the set's data.
      {"spanned", {"--sign", p12, "--sign-password-env", "OMBREX_TEST_PASSWORD", "--span", "1440k"},
       "--sign does not sign a spanned set"},
  };
  // The third argument, 1, replaces any value already set. The builder inherits these variables;
  // OMBREX_TEST_UNSET is never set here, so that case relies on it being absent from the test's
  // environment.
  setenv("OMBREX_TEST_PASSWORD", "secret", 1);
  setenv("OMBREX_TEST_WRONG", "wrong", 1);
  for (const Case& c : cases) {
    std::string out = dir / (std::string(c.label) + ".exe");
    RunResult built = Build(dir, GetParam(), out, c.options);
    if (c.refusal) {
      EXPECT_EQ(built.status, 1) << c.label;
      EXPECT_NE(built.output.find(c.refusal), std::string::npos) << c.label << "\n" << built.output;
      // A refused build must leave no file at the output path, signed or not.
      EXPECT_FALSE(Exists(out)) << c.label;
      continue;
    }
    ASSERT_EQ(built.status, 0) << c.label << "\n" << built.output;
    // -CAfile makes the self-signed certificate the trust root, so verification succeeds without
    // the certificate being trusted by the system.
    RunResult verified = RunProgram({"osslsigncode", "verify", "-CAfile", dir / "cert.pem", "-in", out});
    EXPECT_EQ(verified.status, 0) << c.label << "\n" << verified.output;
    // -q is passed, and only the exit status is checked.
    EXPECT_EQ(RunProgram({Builder(), "test", "-q", out}).status, 0) << c.label;
    EXPECT_EQ(RunProgram({"unzip", "-t", "-qq", out}).status, 0) << c.label;
  }
  // Nothing of the signing step stays behind.
  for (const std::string& name : FolderNames(dir.path))
    EXPECT_EQ(name.find(".ombrex-sfx-scratch"), std::string::npos) << name;
  // Without osslsigncode the build names the package.
  RunResult missing = RunProgram({"/usr/bin/env", "PATH=/nonexistent", Builder(), "build", "--stub", GetParam().path,
                                  "--sign", p12, "-o", dir / "none.exe", dir / "src"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("osslsigncode is not installed (Debian: apt-get install osslsigncode)"),
            std::string::npos)
      << missing.output;
}

// Test names use each stub's label, so a failure shows which stub it came from; gtest needs these
// labels to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stubs, ShippingTest, testing::ValuesIn(StubsUnderTest()),
                         [](const testing::TestParamInfo<StubFile>& info) { return info.param.label; });

// Icons and version fields that are refused, naming what is wrong.
TEST(Shipping, RefusesABadIconOrVersion) {
  TempDir dir;
  WriteText(dir / "text.ico", "not an icon at all");
  Bytes cursor = {0, 0, 2, 0, 1, 0};
  WriteBytes(dir / "cursor.ico", cursor);
  Bytes cut = {0, 0, 1, 0, 3, 0, 16, 16};
  WriteBytes(dir / "cut.ico", cut);
  Bytes outside = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0x28, 1, 0, 0, 22, 0, 0, 0};
  WriteBytes(dir / "outside.ico", outside);
  // Each case pairs options with a part of the expected error. missing.ico is never written, so
  // that case checks only that the name appears.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--icon", dir / "text.ico"}, "not an icon file (.ico): it does not start as one"},
      {{"--icon", dir / "cursor.ico"}, "a cursor file, not an icon"},
      {{"--icon", dir / "cut.ico"}, "the icon file is cut short: it lists 3 images"},
      {{"--icon", dir / "outside.ico"}, "image 1 of the icon file lies outside the file"},
      {{"--icon", dir / "missing.ico"}, "missing.ico"},
      {{"--version-info", "FileVersion=beta"},
       "--version-info FileVersion=beta: a version starts with up to four numbers of 0 to 65535"},
      {{"--version-info", "ProductVersion=1.70000"}, "--version-info ProductVersion=1.70000: a version starts"},
  };
  for (const auto& c : cases) {
    // Every case uses the first stub and shares out.exe, so a case that wrongly wrote the file
    // would also fail the Exists check for every case after it.
    RunResult r = Build(dir, StubsUnderTest().at(0), dir / "out.exe", c.first);
    EXPECT_EQ(r.status, 1) << c.second;
    EXPECT_NE(r.output.find(c.second), std::string::npos) << r.output;
    EXPECT_FALSE(Exists(dir / "out.exe"));
  }
}

// %NAME% in the default folder: the flag that makes the program expand it is
// set exactly when the folder holds a "%", and a folder that will not be what
// the packager meant on a user's Windows is noted.
TEST(DefaultFolder, VariablesSetTheFlagAndDoubtfulFoldersAreNoted) {
  struct Case {
    std::string folder;
    bool expanded;
    std::vector<std::string> notes;  // what the build's output holds
  };
  // Any "%" sets the flag, even in "100% sure", which names no variable. A UNC path and "." are
  // not noted as relative. An unknown variable is noted even after a drive letter.
  const Case cases[] = {
      {"C:\\My App", false, {}},
      {"%ProgramFiles%\\My App", true, {}},
      {"%localappdata%\\My App", true, {}},
      {"\\\\server\\share\\App", false, {}},
      {".", false, {}},
      {"App", false, {"--default-folder \"App\" is relative"}},
      {"%USERNAME%\\App", true, {"--default-folder \"%USERNAME%\\App\" is relative"}},
      {"C:\\%PROGRAMFILE%\\App", true, {"names %PROGRAMFILE%, which Windows does not set"}},
      {"C:\\100% sure", true, {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // SCOPED_TRACE adds the folder to every failure reported within this iteration.
    SCOPED_TRACE(c.folder);
    RunResult built = Build(dir, StubsUnderTest().at(0), dir / "out.exe", {"--default-folder", c.folder});
    ASSERT_EQ(built.status, 0) << built.output;
    Sfx sfx;
    ASSERT_TRUE(ReadSfx(dir / "out.exe", sfx));
    // The bit tested here is named SFX_EXPAND_FOLDER in the failure message.
    EXPECT_EQ((sfx.flags & 0x04000000u) != 0, c.expanded) << "SFX_EXPAND_FOLDER";
    // The folder is the first stored string, kept exactly as given, with no variable expanded at
    // build time.
    EXPECT_EQ(SfxStrings(sfx).at(0), c.folder) << "stored as given";
    for (const std::string& note : c.notes) EXPECT_NE(built.output.find(note), std::string::npos) << built.output;
    // When a case expects no notes, the output must not mention --default-folder at all.
    if (c.notes.empty()) {
      EXPECT_EQ(built.output.find("--default-folder"), std::string::npos) << built.output;
    }
  }
}

// --exit-codes sets its flag, and with --auto the notes say what ends the
// unattended run instead of what stops it for a person.
TEST(ExitCodes, FlagAndTheNotesOfAnUnattendedBuild) {
  struct Case {
    std::vector<std::string> options;
    bool flag;
    std::string note;
  };
  // An empty note means the build's output must not contain "note" anywhere. With --auto but no
  // --exit-codes, the flag stays clear and the note describes a question instead of an exit code.
  const Case cases[] = {
      {{"--exit-codes"}, true, ""},
      {{"--auto", "--exit-codes"}, true, "a file that exists in the target folder is kept, and the run ends with exit code 1"},
      {{"--auto", "--exit-codes", "--overwrite", "--prompt", "Go?", "--prompt-buttons", "yesno"},
       true,
       "declines the start-up prompt (--prompt) and ends with exit code 5"},
      {{"--auto"}, false, "a file that exists in the target folder stops the unattended run with a question"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    RunResult built = Build(dir, StubsUnderTest().at(0), dir / "out.exe", c.options);
    ASSERT_EQ(built.status, 0) << built.output;
    Sfx sfx;
    ASSERT_TRUE(ReadSfx(dir / "out.exe", sfx));
    // The bit tested here is named SFX_EXIT_CODES in the failure message.
    EXPECT_EQ((sfx.flags & 0x02000000u) != 0, c.flag) << "SFX_EXIT_CODES";
    if (c.note.empty()) {
      EXPECT_EQ(built.output.find("note"), std::string::npos) << built.output;
    } else {
      EXPECT_NE(built.output.find(c.note), std::string::npos) << built.output;
    }
  }
}
