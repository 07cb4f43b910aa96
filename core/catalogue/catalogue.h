// The reference catalogue "VovOduv.ini": readers, writers and the integrity checksum.
//
// Every reader opens the file afresh by its path, reads what it needs and closes it. Values are
// cp1251 text, as in the model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app/messages.h"
#include "core/app/model.h"

namespace orl {

class ProfileFile;

constexpr const char* kCatalogueFileName = "VovOduv.ini";
constexpr const char* kDefaultEventParams = "0, 000,00,000, 0,0, 0,0, 0";
constexpr const char* kDefaultIntervalParams = "0, 000,00,000, 16,16, 0,0, 0";

// Parses an event parameter string ("0, 000,00,000, 0,0, 0,0, 0") into at most 17 elements.
std::vector<uint32_t> parseParameterString(const std::string& text);
// Fills integers 1.. of a record from a parameter string (element k -> v[k]).
void applyParameterString(ItemRecord& record, const std::string& text);

class Catalogue {
public:
    explicit Catalogue(std::string path);
    ~Catalogue();

    // While a ReadingBatch lives, the readers share one reading of the file instead of opening
    // it each (building a configuration reads it a few dozen times). A write through this
    // catalogue drops the shared reading, so later readers see the new text.
    class ReadingBatch {
    public:
        explicit ReadingBatch(const Catalogue& catalogue);
        ~ReadingBatch();
        ReadingBatch(const ReadingBatch&) = delete;
        ReadingBatch& operator=(const ReadingBatch&) = delete;

    private:
        const Catalogue& catalogue_;
    };
    const std::string& path() const { return path_; }

    // A read-only catalogue is never written: building a configuration leaves section "0" and
    // $CRC alone and the writers return false (for tools that only look, such as a dump).
    void setReadOnly(bool on) { readOnly_ = on; }
    bool readOnly() const { return readOnly_; }

    // --- checksum ---------------------------------------------------------------------------
    // The checksum of the file (1 when it cannot be opened).
    uint16_t computeChecksum() const;
    // Check mode: true when the stored $CRC matches. On failure reports the message
    // "Конфигурационный файл нарушен\r\nпереустановите приложение" with the caption
    // "Ошибка Crc: %d" (the computed checksum), kind Fatal, and returns false.
    bool check(Host& host) const;
    // Recomputes the checksum and writes it to [$CRC] $CRC. False when the file cannot be written.
    bool refreshChecksum() const;

    // --- raw profile access (cp1251) ----------------------------------------------------------
    std::string readString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    bool writeString(const std::string& section, const std::string& key,
                     const std::string& value) const;  // does not refresh $CRC
    bool eraseSection(const std::string& section) const;  // does not refresh $CRC

    // --- readers (each empties its list first) -------------------------------------------------
    // Erases section "0", refreshes $CRC, returns "Другой" (number 0) and every section 1..49
    // whose Name is not "null".
    std::vector<OperatorProfile> loadOperatorProfiles() const;
    // The numbers of profile `number` (section named by the decimal number).
    struct ProfileNumbers { std::string servNum, outNum, inbNum; };
    ProfileNumbers readProfileNumbers(int number) const;
    // Writes Name, ServNum, OutNum, InbNum of section `number` and refreshes $CRC.
    bool writeProfile(int number, const std::string& name, const ProfileNumbers& numbers) const;

    // The built-in set "Шлейф отключен" first, then IntervalDef1.., then IntervalCustom1..
    void loadIntervalSets(std::vector<ItemRecord>& defs,
                          std::vector<IntervalDescription>& descriptions) const;
    // Exactly seven entries, defaults for missing keys.
    void loadRelayReactions(std::vector<ItemRecord>& reactions) const;
    // Catalogue events Name1.. (at most 29, stop at the first empty name), append form.
    void loadEvents(std::vector<EventRecord>& events) const;
    // Common-event operation for event n >= 1: false when defEvent has no Name<n>. `insert`:
    // insert at position n - 1 (clamped to the list size), else append.
    bool commonEvent(int n, std::vector<EventRecord>& events, bool insert) const;
    // Number of catalogue events (Name1.. up to the first empty, at most 29).
    int commonEventCount() const;
    // Name of event n (from 0): defEvent Name<n+1>, default "Событие " followed by n (cp1251).
    std::string eventName(int n) const;

    void loadCodeDefinitions(std::vector<CodeDefinition>& codes) const;
    // Item records with v[1] = device identifier (profile k, strings k + 19, substrings k + 79).
    void loadSmsProfile(std::vector<ItemRecord>& texts) const;
    void loadSmsSubstrings(std::vector<ItemRecord>& texts) const;
    void loadSmsStrings(std::vector<ItemRecord>& texts) const;
    // Sections "Command" and "Control": names/forms and one empty record per entry.
    void loadCommands(std::vector<CommandEntry>& commandNames, std::vector<ItemRecord>& commands,
                      std::vector<CommandEntry>& controlNames,
                      std::vector<ItemRecord>& specialCommands) const;

private:
    // The file's text for one reader: the batch's reading, or a fresh one.
    std::shared_ptr<const ProfileFile> loaded() const;
    void dropReading() const { held_.reset(); }

    std::string path_;
    bool readOnly_ = false;
    mutable int batches_ = 0;
    mutable std::shared_ptr<const ProfileFile> held_;
};

// The catalogue beside the executable (directory of `argv0` or of /proc/self/exe).
std::string defaultCataloguePath();

}  // namespace orl
