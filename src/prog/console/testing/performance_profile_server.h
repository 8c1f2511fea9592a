// An in-process stand-in of the system API that keeps performance
// profiles and serves them in the server's block layouts (made by the
// block builder), with a scripted result per operation and a log of every
// change the console sends. The rest of the API answers as a daemon that
// knows the host but keeps no profiles would.
#pragma once

#include "hvapi/system_api.h"
#include "performance_profile_block_builder.h"
#include "unanswered_apis.h"

#include <QString>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ProfileServerStandin final : public UnansweredSystemApi {
public:
    struct Profile {
        QString name;
        bool deletable = true;
        std::vector<profile_blocks::FieldSpec> fields;
    };
    struct Call {
        std::string operation;
        std::vector<int32_t> arguments;
        QString name;  // of AddPerformanceProfile
        bool operator==(const Call&) const = default;
    };

    // Every operation answers not implemented, as in this system.
    void AllNotImplemented() {
        for (const char* operation : {"Get", "Assign", "Set", "Reset", "Add", "Remove"})
            results[operation] = kApiNotImplemented;
    }

    // What the server keeps.
    std::map<int32_t, Profile> profiles;                      // in id order
    std::optional<std::vector<AssignmentEntry>> assignments;  // none: no table
    std::vector<profile_blocks::Description> descriptions;
    std::vector<profile_blocks::ValueListSpec> valueLists;
    int32_t nextId = 100;
    // Scripted results by operation name ("Get", "Assign", ...).
    std::map<std::string, ApiResult> results;
    std::vector<Call> calls;

    // The changes sent, leaving out the reads.
    std::vector<Call> Changes() const {
        std::vector<Call> changes;
        for (const Call& call : calls)
            if (call.operation != "Get") changes.push_back(call);
        return changes;
    }

    ApiResult GetPerformanceProfileData(uint32_t data_kind, uint32_t id, int32_t* block_size,
                                        const uint8_t** block) override {
        calls.push_back({"Get", {static_cast<int32_t>(data_kind), static_cast<int32_t>(id)}, {}});
        if (const ApiResult result = Result("Get"); result < 0) return result;
        served_ = Block(data_kind, id);
        if (served_.empty()) return kApiFailed;
        *block_size = static_cast<int32_t>(served_.size());
        *block = served_.data();
        return kApiOk;
    }
    ApiResult AssignPerformanceProfile(int32_t network_kind, int32_t device_class, int32_t profile_id) override {
        calls.push_back({"Assign", {network_kind, device_class, profile_id}, {}});
        if (const ApiResult result = Result("Assign"); result < 0) return result;
        if (!assignments) assignments.emplace();
        // Profile 0 restores the default: the entry goes (kind 0 clears all).
        if (profile_id == 0)
            std::erase_if(*assignments, [&](const AssignmentEntry& entry) {
                return network_kind == 0 || (entry.networkKind == network_kind && entry.deviceClass == device_class);
            });
        else
            assignments->push_back({network_kind, device_class, profile_id});
        return kApiOk;
    }
    ApiResult SetPerformanceProfileField(int32_t profile_id, int32_t field_id, int32_t value) override {
        calls.push_back({"Set", {profile_id, field_id, value}, {}});
        if (const ApiResult result = Result("Set"); result < 0) return result;
        for (auto& field : profiles[profile_id].fields)
            if (field.fieldId == static_cast<uint32_t>(field_id)) field.value = static_cast<uint32_t>(value);
        return kApiOk;
    }
    ApiResult ResetPerformanceProfile(int32_t profile_id, int32_t second) override {
        calls.push_back({"Reset", {profile_id, second}, {}});
        return Result("Reset");
    }
    ApiResult AddPerformanceProfile(int32_t template_profile_id, const wchar_t* name,
                                    int32_t* new_profile_id) override {
        QString text;
        for (int i = 0; i < 256 && name[i] != 0; ++i) text.append(QChar(static_cast<char16_t>(name[i])));
        calls.push_back({"Add", {template_profile_id}, text});
        if (const ApiResult result = Result("Add"); result < 0) return result;
        Profile made = profiles[template_profile_id];
        made.name = text;
        made.deletable = true;
        *new_profile_id = nextId;
        profiles[nextId++] = made;
        return kApiOk;
    }
    ApiResult RemovePerformanceProfile(int32_t profile_id) override {
        calls.push_back({"Remove", {profile_id}, {}});
        if (const ApiResult result = Result("Remove"); result < 0) return result;
        profiles.erase(profile_id);
        return kApiOk;
    }

    // The host, as the page reads it on every load.
    ApiResult GetSystemInfo(SystemInfoRecord* record) override {
        std::memset(record, 0, sizeof *record);
        const char16_t name[] = u"hvhost";
        std::memcpy(record->host_name, name, sizeof name);
        record->display_or_family = 1;
        return kApiOk;
    }
    ApiResult GetHostAutoLogin(bool* enabled, WideBuffer*) override {
        *enabled = false;
        return kApiOk;
    }

private:
    ApiResult Result(const std::string& operation) const {
        const auto found = results.find(operation);
        return found == results.end() ? kApiOk : found->second;
    }

    profile_blocks::Bytes Block(uint32_t data_kind, uint32_t id) const {
        using namespace profile_blocks;
        switch (data_kind) {
        case kAssignmentTableKind: return assignments ? AssignmentTableBlock(*assignments) : Bytes{};
        case kFieldDescriptionsKind: return descriptions.empty() ? Bytes{} : DescriptionsBlock(descriptions);
        case kValueListsKind: return valueLists.empty() ? Bytes{} : ValueListsBlock(valueLists);
        case kProfileKind: {
            if (id == 0) {
                if (profiles.empty()) return {};
                std::vector<NamedValue> list;
                for (const auto& [profile_id, profile] : profiles)
                    list.push_back({static_cast<uint32_t>(profile_id), profile.name});
                return ProfileListBlock(list);
            }
            const auto found = profiles.find(static_cast<int32_t>(id));
            if (found == profiles.end()) return {};
            return ProfileBlockBytes(found->second.fields, found->second.deletable);
        }
        default: return {};
        }
    }

    // The last block handed out; the console only reads it.
    profile_blocks::Bytes served_;
};
