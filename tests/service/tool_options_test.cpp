// The command-line options of the DNS and mail tools: read into the
// configuration, refused with the option's name, and listed in --help.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "service/net/dns/dnssec.h"
#include "service/options.h"

namespace {

// A file that holds `text` while it lives.
class TempFile {
 public:
  explicit TempFile(const std::string& text) {
    char name[] = "/tmp/velmora-options-XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(ToolOptions, ReadsEachOption) {
  const TempFile hints(". 3600000 NS a.root.test.\na.root.test. 3600000 A 127.0.0.1\n");
  const TempFile resolvers(
      "# address | operator | region\n127.0.0.1:5353 | Local DNS | loopback\n\n"
      "[::1]:53 | Local DNS six | loopback\n");
  const TempFile anchor(
      ". 3600 IN DS 20326 8 2 E06D44B80B8F1D39A95C0B0D7C65D08458E880409BBC683457104237C7F8EC8D\n");
  auto o =
      service::ParseOptions({"--root-hints", hints.path(), "--resolvers=" + resolvers.path(),
                             "--trust-anchor", anchor.path(), "--dkim-selectors", "s1, Mail ,k2",
                             "--open-resolver-probe", "Probe.Test.", "--smtp-port", "2525"},
                            std::nullopt);
  ASSERT_TRUE(o) << o.error().message;
  const auto& t = o->config.tools;
  EXPECT_EQ(t.rootHints, hints.path());
  EXPECT_EQ(t.trustAnchorFile, anchor.path());
  ASSERT_EQ(t.resolvers.size(), 2u);
  EXPECT_EQ(t.resolvers[1].server, "[::1]:53");
  EXPECT_EQ(t.resolvers[1].operatorName, "Local DNS six");
  EXPECT_EQ(t.resolvers[1].region, "loopback");
  EXPECT_EQ(t.dkimSelectors, (std::vector<std::string>{"s1", "mail", "k2"}));
  EXPECT_EQ(t.openResolverProbe, "probe.test");
  EXPECT_EQ(t.smtpPort, 2525);

  const auto defaults = service::ParseOptions({}, std::nullopt);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->config.tools.rootHints, "/usr/share/dns/root.hints");
  EXPECT_EQ(defaults->config.tools.trustAnchorFile, "/usr/share/dns/root.ds");
  EXPECT_EQ(defaults->config.tools.smtpPort, 25);
  EXPECT_FALSE(defaults->config.tools.resolvers.empty());
}

// A trust anchor file holds DS or DNSKEY lines among comments and other
// records; only those two are the anchors.
TEST(ToolOptions, TheTrustAnchorFileGivesItsDsAndDnskeyRecords) {
  const TempFile file(
      "; the root's anchors\n"
      ". 3600 IN NS a.root.test.\n"
      ". 3600 IN DS 20326 8 2 E06D44B80B8F1D39A95C0B0D7C65D08458E880409BBC683457104237C7F8EC8D\n"
      "test. 3600 IN DNSKEY 257 3 13 "
      "mdsswUyr3DPW132mOi8V9xESWE8jTo0dxCjjnopKl+GqJxpVXckHAeF+KkxLbxILfDLUT0rAK9iUzy1L53eKGQ==\n");
  auto anchors = service::net::dns::ReadTrustAnchors(file.path());
  ASSERT_TRUE(anchors) << anchors.error().message;
  ASSERT_EQ(anchors->size(), 2u);
  EXPECT_EQ((*anchors)[0].type, "DS");
  EXPECT_EQ((*anchors)[1].type, "DNSKEY");
  EXPECT_EQ((*anchors)[1].name, "test");
}

TEST(ToolOptions, RefusesWhatTheyCannotUse) {
  const TempFile noServers("; only a comment\n. 3600000 NS a.root.test.\n");
  const TempFile badResolver("192.0.2.1 Example DNS\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--root-hints", "/nonexistent/root.hints"}, "--root-hints: cannot read"},
      {{"--root-hints", noServers.path()}, "no root server with an address"},
      {{"--resolvers", "/nonexistent/list"}, "--resolvers: cannot read the file"},
      {{"--trust-anchor", "/nonexistent/root.ds"}, "--trust-anchor: "},
      {{"--trust-anchor", noServers.path()}, "holds no DS or DNSKEY record"},
      {{"--trust-anchor", badResolver.path()}, "trust anchor file "},
      {{"--resolvers", badResolver.path()}, "expected \"ADDRESS[:PORT] | OPERATOR | REGION\""},
      {{"--dkim-selectors", ","}, "--dkim-selectors: expected at least one selector"},
      {{"--dkim-selectors", "a b"}, "holds a character a DNS name cannot have"},
      {{"--open-resolver-probe", "192.0.2.1"}, "is an IP address, not a domain name"},
      {{"--smtp-port", "0"}, "--smtp-port: expected a port from 1 to 65535, got \"0\""},
      {{"--smtp-port"}, "--smtp-port: missing value"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args[0]);
    auto o = service::ParseOptions(args, std::nullopt);
    ASSERT_FALSE(o);
    EXPECT_NE(o.error().message.find(message), std::string::npos) << o.error().message;
  }
}

TEST(ToolOptions, HelpListsEachWithItsDefault) {
  const std::string usage = service::Usage();
  for (const char* line : {"--root-hints FILE", "(default /usr/share/dns/root.hints)",
                           "--resolvers FILE", "--trust-anchor FILE", "--dkim-selectors NAME,...",
                           "--open-resolver-probe NAME", "--asn-zone ZONE", "--smtp-port N"}) {
    EXPECT_NE(usage.find(line), std::string::npos) << line;
  }
  const std::size_t at = usage.find("--smtp-port");
  EXPECT_NE(usage.substr(at, 80).find("FOR TESTS ONLY"), std::string::npos);
}

}  // namespace
