// Host names resolved through the kernel's name servers (test peers on loopback, reached
// through the kernel's port remap) and the HOSTS table, in that order, with their time-outs
// counted on a frozen clock.
#include <cstdlib>
#include <optional>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "dos/host_lookup.h"
#include "dos/hosts_table.h"
#include "dos/session_table.h"
#include "dos/tests/net/net_fixture.h"
#include "platform/clock/clock.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::dos::testing {
namespace {

using Queries = std::vector<std::string>;

const IpAddress kDocs = MakeIpAddress(10, 1, 2, 3);
// A wait is counted in whole 55-ms ticks of the clock: it ends up to a tick before its time.
constexpr std::uint64_t kTick = 55;

// Runs each lookup against name server peers with the clock frozen, so that a test can measure how
// long the resolver waited. A test starts its peers first, then calls StartKernel, which needs
// their ports, then resolves. The peers' recorded queries show who was asked, and in what form,
// where the address alone could not tell.
class HostLookupTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    clock::Freeze(1000000);
  }
  void TearDown() override {
    // The environment belongs to the whole process: a DOMAIN left set would be added to the
    // dotless names of later tests, and "nowhere" would no longer be asked as "NOWHERE".
    unsetenv("DOMAIN");
    clock::Thaw();
    NetTest::TearDown();
  }

  // The kernel lists these IEN 116 and domain name servers, in this order.
  static void StartKernel(const std::vector<const NameServer*>& ien116, const std::vector<const NameServer*>& dns,
                          const std::string& extra = "") {
    std::string config = "[tcpip]\nkernel = yes\n" + extra;
    for (const auto* list : {&ien116, &dns}) {
      const bool isDns = list == &dns;
      for (std::size_t i = 0; i < list->size(); ++i) {
        const std::string address = "127.0.0." + std::to_string(i + 1 + (isDns ? 4 : 0));
        config += std::string(isDns ? "dns" : "ien116") + " = " + address + "\n";
        // The kernel asks the standard ports, 42 and 53, while a peer listens on a port of its
        // own; without the remap line the query would not reach it.
        config += "remap = " + address + (isDns ? ":53 " : ":42 ") + std::to_string((*list)[i]->Port()) + "\n";
      }
    }
    StartWorkstation(config);
  }

  static IpAddress Resolve(const std::string& text) {
    // ResolveHost may rewrite or clear the name it is given, so it gets a copy, which is dropped
    // here.
    std::optional<std::string> name = text;
    return ResolveHost(name);
  }
};

// Name servers bind their own loopback address: IEN 116 ones 127.0.0.1 up, DNS ones 127.0.0.5 up.
std::string IenAddress(int n) { return "127.0.0." + std::to_string(n); }
std::string DnsAddress(int n) { return "127.0.0." + std::to_string(4 + n); }

TEST_F(HostLookupTest, NamesGoToIen116ThenDnsWithTheDomainThenHostsFile) {
  setenv("DOMAIN", "example.org", 1);
  NameServer ien("ien116", IenAddress(1), {"--host=early=10.9.9.9"});
  NameServer dns("dns", DnsAddress(1), {"--host=docs.example.org=10.1.2.3", "--host=other.net=10.4.5.6"});
  ASSERT_TRUE(ien.Ready() && dns.Ready());
  StartKernel({&ien}, {&dns});
  testsupport::WriteWholeFile(HostPath("hosts"), "10.7.7.7 filed\n");

  EXPECT_EQ(Resolve("early"), MakeIpAddress(10, 9, 9, 9));
  EXPECT_EQ(Resolve("docs"), kDocs);
  EXPECT_EQ(Resolve("other.net"), MakeIpAddress(10, 4, 5, 6));
  EXPECT_EQ(Resolve("filed"), MakeIpAddress(10, 7, 7, 7));
  // Each name goes to IEN 116 first, as typed. "early" is answered there and so is missing from
  // the DNS list below, while "filed" passes both servers before the HOSTS file gives its address.
  EXPECT_EQ(ien.Queries(), (Queries{"early", "docs", "other.net", "filed"}));
  // Upper-cased; the domain follows a name without a dot only.
  EXPECT_EQ(dns.Queries(), (Queries{"DOCS.EXAMPLE.ORG", "OTHER.NET", "FILED.EXAMPLE.ORG"}));
}

TEST_F(HostLookupTest, ACnameIsSteppedOverToItsAddressRecord) {
  NameServer dns("dns", DnsAddress(1), {"--cname=www.example.org=docs.example.org", "--host=docs.example.org=10.1.2.3"});
  ASSERT_TRUE(dns.Ready());
  StartKernel({}, {&dns});
  EXPECT_EQ(Resolve("www.example.org"), kDocs);
}

TEST_F(HostLookupTest, AnswersThatAreNotOursAreIgnoredUntilTheServersTimeIsUp) {
  for (const char* misbehaviour : {"wrong-id", "wrong-question", "stranger"}) {
    SCOPED_TRACE(misbehaviour);
    NameServer ien("ien116", IenAddress(1), {"--host=docs.example.org=10.9.9.9", "--misbehave=" +
                       std::string(std::string(misbehaviour) == "stranger" ? "stranger" : "wrong-name")});
    NameServer forger("dns", DnsAddress(1), {"--host=docs.example.org=10.9.9.9", std::string("--misbehave=") + misbehaviour});
    NameServer honest("dns", DnsAddress(2), {"--host=docs.example.org=10.1.2.3"});
    ASSERT_TRUE(ien.Ready() && forger.Ready() && honest.Ready());
    StartKernel({&ien}, {&forger, &honest});
    const std::uint64_t before = clock::TickMs();
    EXPECT_EQ(Resolve("docs.example.org"), kDocs);
    // The bad answers do not shorten the wait: 2000 ms pass on the IEN 116 server and 10000 ms on
    // the forger before the honest server is asked. Each of the two waits may end a tick early, so
    // the least is 12000 - 110 = 11890 ms.
    EXPECT_GE(clock::TickMs() - before, 2000u + 10000u - 2 * kTick);
    EXPECT_LT(clock::TickMs() - before, 2000u + 10000u + 1000u);
    EXPECT_EQ(honest.Queries(), Queries{"DOCS.EXAMPLE.ORG"});
  }
}

TEST_F(HostLookupTest, AFailureCodeAsksTheNextServerAndAnEmptyAnswerStopsAsking) {
  const struct {
    const char* misbehaviour;
    IpAddress expected;
    std::size_t secondAsked;
  } cases[] = {
      {"failure", kDocs, 1},
      {"truncated", kDocs, 1},
      {"empty", MakeIpAddress(10, 7, 7, 7), 0},
      {"other-type", MakeIpAddress(10, 7, 7, 7), 0},
  };
  testsupport::WriteWholeFile(HostPath("hosts"), "10.7.7.7 docs.example.org\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.misbehaviour);
    NameServer first("dns", DnsAddress(1), {"--host=docs.example.org=10.9.9.9", std::string("--misbehave=") + c.misbehaviour});
    NameServer second("dns", DnsAddress(2), {"--host=docs.example.org=10.1.2.3"});
    ASSERT_TRUE(first.Ready() && second.Ready());
    StartKernel({}, {&first, &second});
    const std::uint64_t before = clock::TickMs();
    EXPECT_EQ(Resolve("docs.example.org"), c.expected);
    // Neither answer is waited for.
    EXPECT_LT(clock::TickMs() - before, 1000u);
    EXPECT_EQ(second.Queries().size(), c.secondAsked);
  }
}

TEST_F(HostLookupTest, ANameNobodyKnowsIsUnknownAfterEveryServerWasAskedOnce) {
  NameServer ien1("ien116", IenAddress(1), {"--misbehave=silent"});
  NameServer ien2("ien116", IenAddress(2), {"--misbehave=silent"});
  NameServer dns1("dns", DnsAddress(1), {"--misbehave=silent"});
  NameServer dns2("dns", DnsAddress(2), {"--misbehave=silent"});
  ASSERT_TRUE(ien1.Ready() && ien2.Ready() && dns1.Ready() && dns2.Ready());
  StartKernel({&ien1, &ien2}, {&dns1, &dns2});
  // The file exists but lists another name, so the last step of the search fails as well.
  testsupport::WriteWholeFile(HostPath("hosts"), "10.7.7.7 elsewhere\n");
  const std::uint64_t before = clock::TickMs();
  EXPECT_EQ(Resolve("nowhere"), kNoIpAddress);
  const std::uint64_t spent = clock::TickMs() - before;
  // Two waits of 2000 ms and two of 10000 ms make 24000 ms, less a tick for each of the four:
  // 23780 ms. A second round of questions would break the upper bound of 25000 ms.
  EXPECT_GE(spent, 2 * 2000u + 2 * 10000u - 4 * kTick);
  EXPECT_LT(spent, 2 * 2000u + 2 * 10000u + 1000u);
  for (NameServer* server : {&ien1, &ien2}) EXPECT_EQ(server->Queries(), Queries{"nowhere"});
  for (NameServer* server : {&dns1, &dns2}) EXPECT_EQ(server->Queries(), Queries{"NOWHERE"});
}

TEST_F(HostLookupTest, ANameTooLongForDnsIsNotAsked) {
  NameServer dns("dns", DnsAddress(1), {"--host=docs.example.org=10.1.2.3"});
  ASSERT_TRUE(dns.Ready());
  StartKernel({}, {&dns});
  const std::string label63(63, 'a'), label64(64, 'a');
  std::string long255;
  while (long255.size() < 256) long255 += label63 + ".";
  // Four labels of 63 letters with their dots make 256 characters, and dropping the last dot
  // leaves 255. Each label is legal, but the encoded name takes 257 bytes with its length bytes
  // and closing zero, over the DNS limit of 255.
  long255.pop_back();
  EXPECT_EQ(Resolve(label64 + ".example.org"), kNoIpAddress);
  EXPECT_EQ(Resolve(long255), kNoIpAddress);
  EXPECT_EQ(Resolve("a..b"), kNoIpAddress);
  EXPECT_EQ(Resolve(label63 + ".example.org"), kNoIpAddress);
  // All four lookups end without an address, so only the query list tells them apart: the
  // 63-letter label was sent and not known, while the 64-letter label, the overlong name and the
  // empty label in "a..b" were never sent.
  EXPECT_EQ(dns.Queries(), Queries{std::string(63, 'A') + ".EXAMPLE.ORG"});
}

TEST_F(HostLookupTest, ADottedAddressNeedsNoServerAndTakesItsNameFromTheHostsFile) {
  testsupport::WriteWholeFile(HostPath("hosts"), "10.0.1.2 named\n");
  StartKernel({}, {});
  std::optional<std::string> name = "10.1.2";
  EXPECT_EQ(ResolveHost(name), MakeIpAddress(10, 0, 1, 2));
  EXPECT_EQ(name, "named");
  name = "10.2";
  EXPECT_EQ(ResolveHost(name), MakeIpAddress(10, 0, 0, 2));
  // Without a HOSTS entry for the address the name is cleared, so a caller must not count on it
  // still holding the dotted text.
  EXPECT_EQ(name, std::nullopt);
}

TEST_F(HostLookupTest, TheTcpTransportConnectsToTheAddressANameServerGives) {
  DataServer server(MakeDataset("served"));
  NameServer dns("dns", DnsAddress(1), {"--host=docs.example.org=127.0.0.1"});
  ASSERT_TRUE(server.Ready() && dns.Ready());
  // The path below names no port, so the connection goes to 2090, which this line leads to the
  // data server's real port.
  StartKernel({}, {&dns}, "remap = 2090 " + std::to_string(server.InPort()) + "\n");
  ASSERT_EQ(Open("Docs.Example.Org:ABC:IN"), 0) << LastBox();
  std::vector<std::uint8_t> user(core::RecordLength(core::kUsers), 0);
  core::PutFieldText(user, 55, "ANN");
  // Finding a record shows that the session reaches the data server, not just that the name was
  // resolved.
  EXPECT_EQ(ApiFindRecord(core::kUsers, 1, user), 0);
  EXPECT_EQ(CloseSession(), 0);
  EXPECT_EQ(dns.Queries(), Queries{"DOCS.EXAMPLE.ORG"});
}

}  // namespace
}  // namespace ql::dos::testing
