// orlicon-cli export FILE.dat [-o OUT.json] [--complete]
// orlicon-cli import IN.json -o OUT.dat
// orlicon-cli diff A B
//
// Configurations as JSON text for version control, review and scripts. The catalogue is only
// looked at: none of these verbs writes to it.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/common.h"
#include "core/app/files.h"
#include "core/app/config_json.h"
#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "core/catalogue/catalogue.h"

namespace orl::cli {

namespace {

// Exit code for a diff that could not be made. It is kept apart from kFailure, which diff uses to
// mean that the files differ.
constexpr int kDiffError = 2;

// Lowercases only the characters of s, so tail must already be lowercase. For example, "A.JSON"
// matches ".json".
bool endsWith(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

// A configuration in JSON is some hundred kilobytes; a larger file is not one.
constexpr std::size_t kMaxJsonSize = 16u << 20;

// "-" reads all of standard input with no size limit. A path is read through ReadRegularFile,
// capped at kMaxJsonSize, which is 16 << 20 = 16,777,216 bytes.
bool readText(const std::string& path, std::string& text) {
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
        return true;
    }
    std::string reason;
    if (!ReadRegularFile(path, kMaxJsonSize, text, reason)) {
        std::cerr << "orlicon-cli: cannot open " << path << ": " << reason << "\n";
        return false;
    }
    return true;
}

// An empty path or "-" goes to standard output, and success there is the stream state after the
// flush. For a path, WriteFileAtomically returns an empty string on success and a message
// otherwise.
bool writeText(const std::string& path, const std::string& text) {
    if (path.empty() || path == "-") {
        std::cout << text;
        return static_cast<bool>(std::cout.flush());
    }
    const std::string reason = WriteFileAtomically(path, text);
    if (!reason.empty()) {
        std::cerr << "orlicon-cli: cannot write " << path << ": " << reason << "\n";
        return false;
    }
    return true;
}

// The catalogue is made read-only before check runs. It is returned even when the check fails, so
// every caller must test ok before using it.
Catalogue lookingCatalogue(const Args& args, Host& host, bool& ok) {
    Catalogue catalogue(args.catalogue);
    catalogue.setReadOnly(true);
    ok = catalogue.check(host);
    return catalogue;
}

// A configuration from a settings file or, by its extension, a JSON file.
bool loadEither(const std::string& path, const Catalogue& catalogue, Host& host,
                Configuration& c) {
    // "-" is always treated as JSON because standard input has no extension. Any other path is
    // judged by a case-insensitive ".json" ending.
    if (endsWith(path, ".json") || path == "-") {
        std::string text;
        if (!readText(path, text)) return false;
        JsonError error;
        if (!ImportJson(text, catalogue, c, error)) {
            std::cerr << "orlicon-cli: " << path << ": " << error.message() << "\n";
            return false;
        }
        return true;
    }
    return LoadSettingsFile(c, path, catalogue, host);
}

// Any argument longer than one character that starts with '-' is refused, while a lone "-" passes
// as the standard-input path. This must run after every known option has been taken out of args,
// or a valid option would be refused.
void refuseOptions(const Args& args, const char* verb) {
    for (const auto& a : args.rest)
        if (a.size() > 1 && a[0] == '-')
            throw UsageError(std::string(verb) + ": unknown option " + a);
}

}  // namespace

int cmdExport(Args& args) {
    std::string out;
    // With no -o, or with -o "-", the JSON goes to standard output, and only a real path goes
    // through checkOutput.
    if (takeOption(args, "-o", out) && out != "-") checkOutput(out);
    JsonExportOptions options;
    options.complete = takeFlag(args, "--complete");
    // The option check runs after -o and --complete have been removed, so only unknown options
    // remain to be caught.
    refuseOptions(args, "export");
    if (args.rest.empty()) throw UsageError("export: FILE.dat is missing");
    if (args.rest.size() > 1) throw UsageError("export: only one FILE.dat may be given");

    StderrHost host;
    bool ok = false;
    Catalogue catalogue = lookingCatalogue(args, host, ok);
    if (!ok) return kFailure;
    Configuration c;
    if (!LoadSettingsFile(c, args.rest[0], catalogue, host)) return kFailure;
    std::string json;
    JsonError error;
    if (!ExportJson(c, json, error, options)) {
        std::cerr << "orlicon-cli: " << args.rest[0] << ": " << error.message() << "\n";
        return kFailure;
    }
    // writeText with an empty out writes to standard output.
    return writeText(out, json) ? kOk : kFailure;
}

// Unlike export, import needs -o and always writes a settings file through SaveSettingsFile. The
// input may be "-" for standard input.
int cmdImport(Args& args) {
    std::string out;
    if (!takeOption(args, "-o", out)) throw UsageError("import: -o OUT.dat is missing");
    checkOutput(out);
    // This is the same check as refuseOptions, spelled out for this verb.
    for (const auto& a : args.rest)
        if (a.size() > 1 && a[0] == '-') throw UsageError("import: unknown option " + a);
    if (args.rest.empty()) throw UsageError("import: IN.json is missing");
    if (args.rest.size() > 1) throw UsageError("import: only one IN.json may be given");

    StderrHost host;
    bool ok = false;
    Catalogue catalogue = lookingCatalogue(args, host, ok);
    if (!ok) return kFailure;
    std::string text;
    if (!readText(args.rest[0], text)) return kFailure;
    Configuration c;
    JsonError error;
    if (!ImportJson(text, catalogue, c, error)) {
        std::cerr << "orlicon-cli: " << args.rest[0] << ": " << error.message() << "\n";
        return kFailure;
    }
    return SaveSettingsFile(c, out, host) ? kOk : kFailure;
}

// Each operand is loaded on its own as either JSON or a settings file, so a JSON file can be
// compared with a .dat file.
int cmdDiff(Args& args) {
    refuseOptions(args, "diff");
    if (args.rest.size() != 2) throw UsageError("diff: two files A and B are expected");

    StderrHost host;
    bool ok = false;
    Catalogue catalogue = lookingCatalogue(args, host, ok);
    // Every failure to load or compare returns kDiffError, never kFailure, so a script can tell an
    // error from a difference.
    if (!ok) return kDiffError;
    Configuration a, b;
    if (!loadEither(args.rest[0], catalogue, host, a)) return kDiffError;
    if (!loadEither(args.rest[1], catalogue, host, b)) return kDiffError;
    std::vector<JsonDifference> differences;
    JsonError error;
    if (!DiffConfigurations(a, b, differences, error)) {
        std::cerr << "orlicon-cli: " << error.message() << "\n";
        return kDiffError;
    }
    std::ostringstream o;
    // Each difference is one line in the form "path: before → after". The whole text is built
    // first and then written in one piece.
    for (const auto& d : differences) o << d.path << ": " << d.before << " → " << d.after << "\n";
    std::cout << o.str();
    // Exit status is kOk when the configurations match and kFailure when there is at least one
    // difference.
    return differences.empty() ? kOk : kFailure;
}

}  // namespace orl::cli
