// The API's answers and access rules where no effect module is needed: the token, Host and Origin
// rules, the refusals of bad requests, the metadata, the import preview and the page itself. The
// device root is empty, so the server runs without a session (as on a machine whose module is
// absent) and every answer that needs the state says so. Both targets (natively the device root
// is a folder that does not exist; the Wine prefix has no effect module).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "serve_harness.h"

namespace halvo::serve::testing {
namespace {

// All tests of the suite share one server, so its token, port and counters carry over from test to
// test. A test that got a change through would upset the check that changesSent is still 0.
class ApiRulesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_Server = new ServerHarness; }
  static void TearDownTestSuite() { delete s_Server; }
  // A fatal failure here keeps the test body from running. That matters because Port() and
  // Server() dereference a pointer that stays null when the library did not load.
  void SetUp() override { ASSERT_TRUE(s_Server->Started()) << s_Server->StartError(); }
  static ServerHarness& Server() { return *s_Server; }

  static ServerHarness* s_Server;
};
ServerHarness* ApiRulesTest::s_Server = nullptr;

// A body that is no JSON parses to a discarded value, which is no object, so the result is an
// empty string and not an exception.
std::string ErrorOf(const Reply& reply) {
  const nlohmann::json body = reply.Json();
  return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : "";
}

// The list holds a route that does not exist and some that answer 503 without a session. A 403
// from each shows that the token is checked before the route or the session is looked at.
TEST_F(ApiRulesTest, TokenIsNeededForEveryRoute) {
  for (const char* path : {"/api/metadata", "/api/state", "/api/status", "/api/response",
                           "/api/preset", "/api/events", "/api/nothing"}) {
    Manners none;
    none.token = false;
    EXPECT_EQ(Server().Get(path, none).status, 403) << path;
    Manners wrong;
    // As long as a real token, so its length alone cannot give it away.
    wrong.wrongToken = std::string(64, '0');
    EXPECT_EQ(Server().Get(path, wrong).status, 403) << path;
    Manners shorter;
    // The real token without its first character: 63 characters that match its end.
    shorter.wrongToken = Server().Server().Token().substr(1);
    EXPECT_EQ(Server().Get(path, shorter).status, 403) << path;
  }
  Manners none;
  none.token = false;
  // The Origin is the page's own here, so the missing token is the one rule broken, and the error
  // must name it.
  const Reply refused = Server().Post("/api/changes", "{}", none);
  EXPECT_EQ(refused.status, 403);
  EXPECT_NE(ErrorOf(refused).find("token"), std::string::npos);
}

TEST_F(ApiRulesTest, TokenInHeaderOrQueryIsTaken) {
  EXPECT_EQ(Server().Get("/api/metadata").status, 200);
  Manners query;
  query.tokenInHeader = false;
  EXPECT_EQ(Server().Get("/api/metadata", query).status, 200);
}

TEST_F(ApiRulesTest, TokensDifferBetweenServersAndAreLong) {
  // A second server in the same process, running beside the shared one, shows that the token is
  // made per server and not per process.
  ServerHarness other;
  ASSERT_TRUE(other.Started());
  EXPECT_EQ(Server().Server().Token().size(), 64u);
  EXPECT_NE(other.Server().Token(), Server().Server().Token());
  EXPECT_EQ(Server().Server().PageUrl(),
            Server().Origin() + "/?token=" + Server().Server().Token());
}

TEST_F(ApiRulesTest, HostMustNameTheBoundAddress) {
  const std::string port = std::to_string(Server().Port());
  struct Case {
    std::string host;
    int status;
  };
  const Case cases[] = {{"127.0.0.1:" + port, 200},    {"localhost:" + port, 200},
                        {"evil.example:" + port, 403}, {"127.0.0.1", 403},
                        {"127.0.0.1:1" + port, 403},   {"localhost.evil.example:" + port, 403}};
  for (const Case& c : cases) {
    Manners manners;
    manners.host = c.host;
    EXPECT_EQ(Server().Get("/api/metadata", manners).status, c.status) << c.host;
    EXPECT_EQ(Server().Get("/", manners).status, c.status) << c.host;
  }
}

TEST_F(ApiRulesTest, WritesNeedTheSameOrigin) {
  const std::string port = std::to_string(Server().Port());
  const std::string body = R"({"changes":[{"name":"RNDR_MUTE","value":1}]})";
  // The empty string makes the harness send no Origin header at all. The others differ from the
  // page's origin in host, in scheme or by a suffix after the port; "null" is what browsers send
  // for an opaque origin.
  for (const std::string& origin : std::vector<std::string>{
           std::string(), "http://evil.example:" + port, "https://127.0.0.1:" + port,
           "http://127.0.0.1:" + port + ".evil.example", std::string("null")}) {
    Manners manners;
    manners.origin = origin;
    // The body is a valid change, so nothing but the Origin can be the cause of the 403.
    const Reply reply = Server().Post("/api/changes", body, manners);
    EXPECT_EQ(reply.status, 403) << origin;
    EXPECT_NE(ErrorOf(reply).find("Origin"), std::string::npos) << origin;
    EXPECT_EQ(Server().Post("/api/preset", R"({"text":""})", manners).status, 403) << origin;
  }
}

TEST_F(ApiRulesTest, BadChangeRequestsAreRefusedWithAReason) {
  struct Case {
    std::string body;
    std::string reason;
  };
  // The number 1e999 overflows a double; its reason is left empty, which find() matches at once,
  // so that case checks the status only. In the last case the first change is valid and the second
  // is not: the message counts changes from 1.
  const Case cases[] = {
      {"{\"changes\": [", "no valid JSON"},
      {"[1, 2]", "JSON object"},
      {"{}", "non-empty array"},
      {R"({"changes": []})", "non-empty array"},
      {R"({"changes": [3]})", "must be an object"},
      {R"({"changes": [{"name": "RNDR_NOPE", "value": 1}]})", "unknown parameter \"RNDR_NOPE\""},
      {R"({"changes": [{"name": "RNDR_SYSTEM_TYPE", "value": 1}]})", "unknown parameter"},
      {R"({"changes": [{"id": 140, "value": 1}]})", "unknown parameter identifier 140"},
      {R"({"changes": [{"id": -3, "value": 1}]})", "needs a \"name\""},
      {R"({"changes": [{"name": "RNDR_MUTE"}]})", "finite number"},
      {R"({"changes": [{"name": "RNDR_MUTE", "value": "1"}]})", "finite number"},
      {R"({"changes": [{"name": "RNDR_MUTE", "value": 1e999}]})", ""},
      {R"({"changes": [{"name": "RNDR_MUTE", "value": 1}, {"name": "X", "value": 1}]})",
       "change 2: unknown parameter \"X\""},
  };
  for (const Case& c : cases) {
    const Reply reply = Server().Post("/api/changes", c.body);
    // The answer is 400 and not 503 although there is no session, so a request is checked before
    // the session is asked for.
    EXPECT_EQ(reply.status, 400) << c.body;
    EXPECT_NE(ErrorOf(reply).find(c.reason), std::string::npos) << c.body << " -> " << reply.body;
  }
  // Nothing from a refused list counts as sent, not even the valid RNDR_MUTE ahead of the unknown
  // X.
  EXPECT_EQ(Server().Get("/api/status").Json()["changesSent"], 0);
}

TEST_F(ApiRulesTest, BodiesOverOneMebibyteAreRefused) {
  // That is 1048577 bytes, one more than the limit. Spaces alone are no JSON, which is why the
  // same filling at exactly the limit gives 400 below and not 413.
  const std::string big(1024 * 1024 + 1, ' ');
  const Reply reply = Server().Post("/api/changes", big);
  EXPECT_EQ(reply.status, 413);
  EXPECT_NE(ErrorOf(reply).find("larger than 1048576"), std::string::npos) << reply.body;
  // Exactly the limit is read (and then found to be no request).
  EXPECT_EQ(Server().Post("/api/changes", std::string(1024 * 1024, ' ')).status, 400);
}

TEST_F(ApiRulesTest, MetadataDescribesEveryParameterTheEngineActsOn) {
  const Reply reply = Server().Get("/api/metadata");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, "application/json");
  const nlohmann::json m = reply.Json();
  EXPECT_EQ(m["sampleRate"], 48000.0);
  // The count is fixed, so adding or dropping a parameter in the catalogue means changing it here
  // too.
  ASSERT_EQ(m["parameters"].size(), 235u);
  // Indexed by name so that the checks do not depend on the order of the array.
  std::map<std::string, nlohmann::json> byName;
  for (const nlohmann::json& p : m["parameters"]) byName[p["name"]] = p;
  const nlohmann::json& gain = byName["RNDR_BAND3_GAIN"];
  EXPECT_EQ(gain["id"], 62);
  EXPECT_EQ(gain["group"], "eq1");
  EXPECT_EQ(gain["band"], 3);
  EXPECT_EQ(gain["field"], "Gain");
  EXPECT_EQ(gain["unit"], "dB");
  EXPECT_EQ(gain["min"], -18.0);
  EXPECT_EQ(gain["max"], 18.0);
  // The upper limit follows the sample rate: 0.49 * 48000 is 23520, just under half the rate.
  EXPECT_EQ(byName["RNDR_PEQ3_BAND10_FREQ"]["max"], 0.49 * 48000.0);
  EXPECT_EQ(byName["RNDR_BAND1_R_Q"]["group"], "eq1r");
  EXPECT_EQ(byName["RNDR_BAND1_TYPE"]["choices"][3]["name"], "low-pass");
  EXPECT_EQ(byName["RNDR_MUTE"]["kind"], "flag");
  EXPECT_EQ(byName["RNDR_LEVELER_CURVE"]["kind"], "selector");
  EXPECT_TRUE(byName["RNDR_IVOLUME_GAIN"]["min"].is_null());
  EXPECT_EQ(byName["RNDR_ZEVO_BASS_FREQUENCY"]["control"]["max"], 650.0);
  EXPECT_EQ(m["equalisers"].size(), 4u);
  // "min" may be null, as for RNDR_IVOLUME_GAIN above, but "control" must hold two numbers for
  // every parameter: get<double>() throws on null, and an empty range fails the comparison.
  for (const nlohmann::json& p : m["parameters"]) {
    EXPECT_FALSE(p["group"].get<std::string>().empty()) << p["name"];
    EXPECT_LT(p["control"]["min"].get<double>(), p["control"]["max"].get<double>()) << p["name"];
  }
}

TEST_F(ApiRulesTest, WithoutASessionTheStateIsUnavailable) {
  // The status route still answers without a session; it reports the missing connection and the
  // last error instead of failing.
  const nlohmann::json status = Server().Get("/api/status").Json();
  EXPECT_EQ(status["connected"], false);
  EXPECT_EQ(status["module"], 5);
  EXPECT_FALSE(status["lastError"].get<std::string>().empty());
  // The response route gets a valid target here, since a bad one would be refused with 400 before
  // the session matters.
  for (const char* path : {"/api/state", "/api/preset", "/api/response?target=eq1"}) {
    const Reply reply = Server().Get(path);
    EXPECT_EQ(reply.status, 503) << path;
    EXPECT_NE(ErrorOf(reply).find("not connected"), std::string::npos) << path;
  }
  EXPECT_EQ(Server().Post("/api/changes", R"({"changes":[{"name":"RNDR_MUTE","value":1}]})").status,
            503);
}

TEST_F(ApiRulesTest, ResponseArgumentsAreChecked) {
  struct Case {
    std::string query;
    std::string reason;
  };
  // The same route answers 503 for a plain target=eq1, so a 400 here shows that the arguments are
  // checked first. A missing target is reported as an empty name, and 1e2 is refused because
  // points takes no exponent.
  const Case cases[] = {{"target=eq4", "unknown target \"eq4\""},
                        {"", "unknown target \"\""},
                        {"target=eq1&channel=middle", "unknown channel"},
                        {"target=eq1&points=5", "points must be"},
                        {"target=eq1&points=99999", "points must be"},
                        {"target=eq1&points=1e2", "points must be"}};
  for (const Case& c : cases) {
    const Reply reply = Server().Get("/api/response?" + c.query);
    EXPECT_EQ(reply.status, 400) << c.query;
    EXPECT_NE(ErrorOf(reply).find(c.reason), std::string::npos) << c.query << " -> " << reply.body;
  }
}

TEST_F(ApiRulesTest, PresetTextIsCheckedWhole) {
  struct Case {
    nlohmann::json body;
    std::string reason;
  };
  // nlohmann::json turns a list of pairs that each start with a string into an object, so each
  // body is one JSON object. Messages give the source and a line number counted from 1: RNDR_NOPE
  // stands on the second line, hence "a.preset:2:". The valid first line does not save the text.
  const Case cases[] = {
      {{{"text", "RNDR_MUTE = 1\nRNDR_NOPE = 2\n"}, {"source", "a.preset"}},
       "a.preset:2: unknown parameter \"RNDR_NOPE\""},
      {{{"text", "RNDR_SYSTEM_TYPE = 1\n"}, {"source", "b.preset"}},
       "b.preset:1: RNDR_SYSTEM_TYPE is not a parameter the engine acts on"},
      {{{"text", "RNDR_MUTE = nan\n"}}, "NaN or infinity"},
      {{{"text", 3}}, "\"text\" must hold"},
      {{{"text", "x"}, {"format", "csv"}}, "unknown format \"csv\""},
      {{{"text", "Filter 1: ON PK Fc 100 Hz Gain 3 dB Q 1"},
        {"format", "parametric"},
        {"equaliser", 4}},
       "\"equaliser\" must be 1, 2 or 3"},
  };
  for (const Case& c : cases) {
    const Reply reply = Server().PostJson("/api/preset", c.body);
    EXPECT_EQ(reply.status, 400) << c.body;
    EXPECT_NE(ErrorOf(reply).find(c.reason), std::string::npos) << c.body << " -> " << reply.body;
  }
}

TEST_F(ApiRulesTest, ParametricImportPreviewGivesThePresetAndItsReport) {
  const nlohmann::json body = {
      {"format", "parametric"},
      {"equaliser", 2},
      {"apply", false},
      {"source", "room.txt"},
      {"text",
       "Preamp: -4 dB\nFilter 1: ON PK Fc 120 Hz Gain -5.5 dB Q 2\n"
       "Filter 2: ON HSC Fc 8000 Hz Gain 3 dB Q 0.7\nFilter 3: ON PK Fc 1000 Hz "
       "Gain 25 dB Q 1\nbogus line\n"}};
  const Reply reply = Server().PostJson("/api/preset", body);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const nlohmann::json answer = reply.Json();
  EXPECT_FALSE(answer.contains("results"));
  EXPECT_NE(answer["presetText"].get<std::string>().find("RNDR_PEQ2_BAND1_FREQ = 120"),
            std::string::npos)
      << answer["presetText"];
  // This must be fatal: indexing a const JSON array past its end is undefined, and bands[2] is
  // read below.
  ASSERT_GE(answer["bands"].size(), 3u);
  EXPECT_EQ(answer["bands"][0]["written"]["gain"], -5.5);
  // The third filter asks for 25 dB; it stays in the list and is marked instead of being dropped.
  EXPECT_TRUE(answer["bands"][2]["outsideLimits"]);
  bool reportsTheBogusLine = false;
  for (const nlohmann::json& line : answer["report"]) {
    reportsTheBogusLine |= line.get<std::string>().rfind("5: ", 0) == 0;
  }
  EXPECT_TRUE(reportsTheBogusLine) << answer["report"];
}

TEST_F(ApiRulesTest, ThePageIsServedFromTheProgram) {
  const Reply page = Server().Get("/");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("<script src=\"/app.js\""), std::string::npos);
  EXPECT_EQ(Server().Get("/app.js").contentType, "text/javascript; charset=utf-8");
  EXPECT_EQ(Server().Get("/app.css").contentType, "text/css; charset=utf-8");
  EXPECT_EQ(Server().Get("/missing.js").status, 404);
  // A path that climbs above the root gets the same 404 as an unknown name, not a file from disk.
  EXPECT_EQ(Server().Get("/../CMakeLists.txt").status, 404);
}

}  // namespace
}  // namespace halvo::serve::testing
