// What the program writes to its support log from the real code paths: the
// window's lines through RefreshLog, the http answers, transfers and hashes
// of DownloadFile against the loopback servers, the catalogue signature
// verdicts, and the installers' command lines and exit codes.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/catalogue_fetch.h"
#include "app/installer.h"
#include "app/support_log.h"
#include "app/support_records.h"
#include "app_servers_helper.h"
#include "app_test_keys.h"

namespace {

// The lines of the program's support log without their stamps, in UTF-8.
std::vector<std::string> Recorded() {
  std::string bytes = ReadFileBytes(SupportLog().FilePath());
  std::vector<std::string> lines;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") != 0) return lines;
  for (size_t at = 3; at < bytes.size();) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at + kUtcStampLength + 1, end - at - kUtcStampLength - 1));
    at = end + 2;
  }
  return lines;
}

// The recorded lines of one kind ("http", "sha256", ...), kind dropped.
std::vector<std::string> Recorded(const std::string& kind) {
  std::vector<std::string> found;
  for (const std::string& line : Recorded()) {
    if (line.compare(0, kind.size() + 1, kind + " ") == 0) found.push_back(line.substr(kind.size() + 1));
  }
  return found;
}

std::string Utf8(const std::string& gbk) { return AnsiToUtf8(gbk.data(), gbk.size()); }

// A main dialog whose support log lies in a scratch folder of its own (the
// dialog's set-up started it in the user's download folder).
class SupportRecordsTest : public TDialogTest {
 protected:
  void SetUp() override {
    TDialogTest::SetUp();
    ASSERT_TRUE(SupportLog().Start(Dir.Path().c_str()));
  }
  void TearDown() override {
    SupportLog().Stop();
    TDialogTest::TearDown();
  }

  TScratchDir Dir{"support-records"};
};

}  // namespace

TEST(SupportRecordsUrl, UserNameAndPasswordNeverReachTheLog) {
  const struct {
    const char* Url;
    const char* Shown;
  } cases[] = {
      {"http://127.0.0.1:8080/download/a.exe", "http://127.0.0.1:8080/download/a.exe"},
      // User names that look like the host: only what stands before the "@" goes.
      {"http://127.0.0.1:secret@127.0.0.1/download/", "http://***@127.0.0.1/download/"},
      {"https://127.0.0.1@127.0.0.1:443/download/x", "https://***@127.0.0.1:443/download/x"},
      {"http://127.0.0.1/download/a@b.exe", "http://127.0.0.1/download/a@b.exe"},  // not in the host part
      {"http://127.0.0.1?q=a@b", "http://127.0.0.1?q=a@b"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Shown, RedactUrl(c.Url)) << c.Url;
}

// The dialog's set-up made the log follow its window's log: lines shown
// before an event come before its record, an unfinished line waits, and
// the rest comes also once the window is gone.
TEST_F(SupportRecordsTest, TheWindowsLinesGoInAsTheyAreShown) {
  Dialog->LogText += "正在下载\"北京定额2008\"...\r\nfrom http://127.0.0.1:1/download/\r\n";
  RecordHttpAnswer("http://127.0.0.1:1/download/a.exe", nullptr);
  Dialog->LogText += "下载完成 1.00KB/S\r\n现在安装\"北京定额2008\"...\r\n安装";
  Dialog->RefreshLog();
  std::vector<std::string> expected = {
      Utf8("window 正在下载\"北京定额2008\"..."), "window from http://127.0.0.1:1/download/",
      "http GET http://127.0.0.1:1/download/a.exe no answer", Utf8("window 下载完成 1.00KB/S"),
      Utf8("window 现在安装\"北京定额2008\"...")};
  EXPECT_EQ(expected, Recorded());
  Dialog->LogText += "完成。\r\n";
  Dialog->Destroy();
  Dialog->RefreshLog();
  expected.push_back(Utf8("window 安装完成。"));
  EXPECT_EQ(expected, Recorded());
}

TEST_F(SupportRecordsTest, ALogThatCannotBeWrittenLeavesTheWindowAlone) {
  ASSERT_TRUE(SupportLog().Start(Dir.File("missing").c_str()));
  const std::string text = "正在下载\"a\"...\r\nfrom http://127.0.0.1:1/download/\r\n下载失败\r\n";
  Dialog->LogText += text;
  Dialog->RefreshLog();
  EXPECT_EQ(text, LogControlText(*Dialog));
  EXPECT_EQ(text, Dialog->LogText);
  EXPECT_FALSE(FileExists(Dir.File("missing")));
}

TEST_F(SupportRecordsTest, DownloadsRecordStatusLengthBytesAndHash) {
  IZ_REQUIRE_SERVERS();
  const std::string content(30000, 'q');
  Servers().PutFile("records/download/r.exe", content);
  const std::string base = Servers().Nginx("records/download/");
  TXmlTreeNode* pkg = Package("r.exe");
  pkg->SetAttribute("sha256", Sha256Hex(content).c_str());
  ASSERT_TRUE(Get(pkg, base));
  ASSERT_TRUE(Get(pkg, base));  // current
  pkg->SetAttribute("sha256", std::string(64, '0').c_str());
  EXPECT_FALSE(Get(pkg, base));

  const std::string local = Local.File("r.exe");
  // nginx names its validators as well: " etag ... last-modified ...".
  const std::string http = "GET " + base + "r.exe status 200 length 30000 etag \"";
  std::vector<std::string> answers = Recorded("http");
  ASSERT_EQ(3u, answers.size());
  for (const std::string& a : answers) EXPECT_EQ(0u, a.find(http)) << a;
  EXPECT_NE(std::string::npos, answers[0].find(" last-modified ")) << answers[0];
  std::vector<std::string> transfers = Recorded("transfer");
  ASSERT_EQ(2u, transfers.size());  // none for the current copy
  for (const std::string& t : transfers) {
    EXPECT_EQ(0u, t.find(local + ".part received 30000 of 30000 bytes in ")) << t;
    EXPECT_EQ(" ms: complete", t.substr(t.size() - 13));
  }
  const std::string right = Sha256Hex(content);
  const std::string zeros(64, '0');
  std::vector<std::string> hashes = {
      local + ".part computed " + right + " expected " + right + ": match",  // as it arrived
      local + " computed " + right + " expected " + right + ": match",        // the copy on disk
      // The copy on disk against the new value, then what came instead.
      local + " expected " + zeros + ": mismatch",
      local + ".part computed " + right + " expected " + zeros + ": mismatch",
  };
  EXPECT_EQ(hashes, Recorded("sha256"));
}

TEST_F(SupportRecordsTest, FailedRequestsAndTransfersSayHowTheyEnded) {
  IZ_REQUIRE_SERVERS();
  TXmlTreeNode* pkg = Package("f.exe");
  for (const std::string& base : {Servers().Fault("status/404/"), Servers().Fault("nolength/5000/"),
                                  Servers().Dead("download/"), Servers().Fault("short/100000/")}) {
    EXPECT_FALSE(Get(pkg, base)) << base;
  }
  std::vector<std::string> http = Recorded("http");
  ASSERT_EQ(4u, http.size());
  EXPECT_EQ(0u, http[0].find("GET " + Servers().Fault("status/404/") + "f.exe status 404 length ")) << http[0];
  EXPECT_EQ("GET " + Servers().Fault("nolength/5000/") + "f.exe status 200 length none", http[1]);
  EXPECT_EQ("GET " + Servers().Dead("download/") + "f.exe no answer", http[2]);
  EXPECT_EQ("GET " + Servers().Fault("short/100000/") + "f.exe status 200 length 100000", http[3]);
  std::vector<std::string> transfers = Recorded("transfer");
  ASSERT_EQ(1u, transfers.size());
  EXPECT_EQ(0u, transfers[0].find(Local.File("f.exe.part") + " received ")) << transfers[0];
  EXPECT_EQ(": incomplete", transfers[0].substr(transfers[0].size() - 12)) << transfers[0];
}

TEST_F(SupportRecordsTest, CatalogueSignatureVerdicts) {
  IZ_REQUIRE_SERVERS();
  IZ_REQUIRE_TEST_KEYS();
  const std::string pem = ReadTestKeyFile("good.pub.pem");
  ASSERT_FALSE(pem.empty());
  strcpy(Dialog->DownloadDir, Local.Path().c_str());
  auto serve = [](const std::string& name) {
    Servers().PutFile("rec-" + name + "/download/InstallFiles.zip", ReadTestKeyFile(name + ".zip"));
    return Servers().Nginx("rec-" + name + "/download/");
  };
  const std::string tampered = serve("tampered"), isSigned = serve("signed"), expired = serve("expired"),
                    damaged = serve("plainzip");
  const TCatalogueKey key{pem.data(), pem.size()};
  TCatalogueTrust trust;
  trust.Keys = &key;
  trust.KeyCount = 1;
  FetchCatalogueFrom(*Dialog, tampered.c_str(), isSigned.c_str(), trust);
  Dialog->CatalogueDoc.Clear();
  FetchCatalogueFrom(*Dialog, expired.c_str(), damaged.c_str(), trust);
  FetchCatalogueFrom(*Dialog, isSigned.c_str(), tampered.c_str(), TCatalogueTrust());
  const std::string zip = "InstallFiles.zip: ";
  std::vector<std::string> expected = {tampered + zip + "invalid", isSigned + zip + "valid",
                                       expired + zip + "valid, but expired",
                                       damaged + zip + "not checked (damaged archive)",
                                       isSigned + zip + "not checked (no catalogue key in this build)"};
  EXPECT_EQ(expected, Recorded("signature"));
}

TEST_F(SupportRecordsTest, InstallersRecordTheirCommandLineExitCodeAndTime) {
  ASSERT_TRUE(WriteFileBytes(Local.File("set up.bat"), "@ping -n 2 127.0.0.1 >nul\r\n@exit /b 1603\r\n"));
  unsigned long code = 0;
  ASSERT_TRUE(RunInstaller(Local.Path().c_str(), "set up.bat", nullptr, &code));
  EXPECT_FALSE(RunInstaller(Local.Path().c_str(), "missing.exe", nullptr));
  std::vector<std::string> installs = Recorded("install");
  ASSERT_EQ(2u, installs.size());
  const std::string ran = "\"" + Local.File("set up.bat") + "\" /auto /s: exit code 1603 after ";
  ASSERT_EQ(0u, installs[0].find(ran)) << installs[0];
  // ping waits a second between its two echoes.
  EXPECT_GE(std::stoul(installs[0].substr(ran.size())), 500ul) << installs[0];
  EXPECT_EQ("\"" + Local.File("missing.exe") + "\" /auto /s: not started (error 2)", installs[1]);
}

TEST_F(SupportRecordsTest, TheFirstLineNamesTheVersionAndFolder) {
  RecordProgramStart(Dir.Path().c_str());
  std::vector<std::string> lines = Recorded();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("start InstallZelm " IZ_PROJECT_VERSION ", download folder " + Dir.Path(), lines[0]);
}

TEST_F(SupportRecordsTest, TransfersSayHowTheyEnded) {
  const struct {
    unsigned long long Received;
    bool Complete, Cancelled;
    const char* Outcome;
  } cases[] = {
      {100, true, false, "complete"},     {40, false, true, "cancelled"},
      {40, false, false, "incomplete"},   {150, false, false, "longer than announced"},
      {100, false, false, "not written"},  // every byte came, the disk refused them
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    RecordTransfer("C:\\d\\a.exe.part", c.Received, 100, 7, c.Complete, c.Cancelled);
    expected.push_back("C:\\d\\a.exe.part received " + std::to_string(c.Received) + " of 100 bytes in 7 ms: " +
                       c.Outcome);
  }
  EXPECT_EQ(expected, Recorded("transfer"));
}
