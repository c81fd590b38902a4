/*
 * Checks the small text-level pieces of the service manager on their own: command-line switch
 * parsing, the control protocol reply line, and the error-code messages. Each test feeds a table
 * of inputs to a single pure function and compares the results, so none of them needs a registry
 * or a running service.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ControlProtocol.h"
#include "ServiceErrors.h"
#include "ServiceSwitches.h"

namespace {

// Matching ignores case and accepts a word that is bare or has a single "/" or "-" prefix; any
// other spelling counts as no switch, and unrelated words such as "debug" are skipped without
// hiding a later switch.
TEST(ServiceSwitches, AcceptTheFrameworkSpellingsAndNothingElse) {
    struct Case {
        std::vector<std::string> arguments;
        bool install, uninstall, silent;
    };
    const Case cases[] = {
        {{}, false, false, false},
        {{"INSTALL"}, true, false, false},
        {{"/install"}, true, false, false},
        {{"-Install", "/SILENT"}, true, false, true},
        {{"uninstall", "-silent"}, false, true, true},
        {{"--install"}, false, false, false},
        {{"/installer"}, false, false, false},
        {{"install/"}, false, false, false},
        {{"debug", "Silent"}, false, false, true},
    };
    for (const Case& c : cases) {
        std::string joined;
        // The joined argument list only labels failures through SCOPED_TRACE.
        for (const auto& a : c.arguments) joined += a + " ";
        SCOPED_TRACE(joined);
        ServiceSwitches s = ParseServiceSwitches(c.arguments);
        EXPECT_EQ(s.install, c.install);
        EXPECT_EQ(s.uninstall, c.uninstall);
        EXPECT_EQ(s.silent, c.silent);
    }
}

TEST(ControlProtocol, RepliesSurviveTheRoundTrip) {
    // One success reply and one error reply, so both the error field and a non-running state make
    // the round trip.
    for (ControlReply reply : {ControlReply{0, ServiceState::Running, 4242},
                               ControlReply{ScmError::ServiceCannotAcceptControl, ServiceState::PausePending, 1}}) {
        // The final character of the formatted text is cut off before parsing, so the parser
        // receives the reply without it.
        auto parsed = ParseControlReply(FormatControlReply(reply).substr(0, FormatControlReply(reply).size() - 1));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->error, reply.error);
        EXPECT_EQ(parsed->state, reply.state);
        EXPECT_EQ(parsed->pid, reply.pid);
    }
}

TEST(ControlProtocol, AnythingButAWellFormedReplyIsRejected) {
    // Covers missing and extra fields, signs, trailing junk, lowercase keywords, a wrong leading
    // word and numbers too large for their field; every one must yield no reply at all.
    for (const char* line :
         {"", "OK", "OK 4", "OK 4 12 extra", "OK 0 12", "OK 8 12", "OK 4 -1", "OK 4 12x", "OK +4 12", "ERR 0 4 12",
          "ERR 1062 4", "ERR x 4 12", "ok 4 12", "OK 4 99999999999", "OK 4294967297 12"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseControlReply(line).has_value());
    }
}

TEST(ScmErrors, EveryCodeHasItsOwnTextAndUnknownCodesAreNamed) {
    const uint32_t codes[] = {ScmError::PathNotFound,          ScmError::AccessDenied,
                              ScmError::InvalidName,           ScmError::ServiceAlreadyRunning,
                              ScmError::InvalidServiceAccount, ScmError::ServiceDisabled,
                              ScmError::ServiceDoesNotExist,   ScmError::ServiceCannotAcceptControl,
                              ScmError::ServiceNotActive,      ScmError::ServiceExists,
                              ScmError::DuplicateServiceName,  ScmError::ServiceStillRunning,
                              ScmError::RegistryUnavailable,   ScmError::RunFolderUnusable,
                              ScmError::LaunchFailed,          ScmError::ServiceStoppedWhileWaiting};
    for (uint32_t code : codes) {
        // A known code must never fall back to the text used for unknown codes.
        EXPECT_EQ(ScmErrorText(code).find("Unknown"), std::string::npos) << code;
    }
    EXPECT_EQ(ScmErrorText(ScmError::ServiceNotActive), "The service has not been started.");
    EXPECT_EQ(ScmErrorText(ScmError::ServiceExists), "The specified service already exists");
    // For an unknown code, the message includes the number itself.
    EXPECT_EQ(ScmErrorText(4711), "Unknown service manager error 4711");
}

}  // namespace
