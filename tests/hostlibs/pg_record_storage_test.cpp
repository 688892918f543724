// The record files on a shared PostgreSQL store: the storage contract
// (ordering, positions, compare-and-swap, journal, hashes), locks and lost
// connections as statuses, and the schema's version and rights.
#include "record_store/postgres/pg_record_storage.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "hostlibs/host_setup.h"
#include "pg_test_server.h"
#include "platform/host_libraries.h"
#include "record_store/postgres/pg_schema.h"
#include "temp_root.h"

namespace {

using hostlibs::StoredJournalRow;
using hostlibs::detail::FieldShape;
using hostlibs::detail::JournalRows;
using hostlibs::detail::kSwapMissed;
using hostlibs::detail::PasswordFailures;
using hostlibs::detail::PgConnection;
using hostlibs::detail::PgParams;
using hostlibs::detail::PgRecordStore;
using hostlibs::detail::PgResult;
using hostlibs::detail::RecordField;
using hostlibs::detail::RecordLayout;
using hostlibs::detail::RecordStorage;
using hostlibs::detail::StoredRecord;
using Bytes = std::vector<uint8_t>;

// A small layout: a 4-byte key, an 8-byte name and a 4-byte count.
constexpr RecordField kFields[] = {{"key", 0, 4, FieldShape::kText},
                                   {"name", 4, 8, FieldShape::kText},
                                   {"count", 12, 4, FieldShape::kNumber}};
constexpr RecordLayout kDevices{"devices.db", "devices", 16, 4, kFields, 3};
constexpr RecordLayout kSettings{"settings.db", "settings", 16, 4, kFields, 3};

Bytes record(std::initializer_list<uint8_t> key, const std::string& name = "", uint8_t count = 0) {
    Bytes bytes(16, 0);
    std::copy(key.begin(), key.end(), bytes.begin());
    std::copy(name.begin(), name.end(), bytes.begin() + 4);
    bytes[12] = count;
    return bytes;
}

Bytes stored_bytes(const StoredRecord& r) {
    return Bytes(r.data.begin(), r.data.begin() + r.size);
}

std::string name_of(const StoredRecord& r) {
    return std::string(reinterpret_cast<const char*>(r.data.data()) + 4, 8).c_str();
}

// One changed field of a record, as a journal row.
JournalRows journal_of(const Bytes& key, const std::vector<hostlibs::detail::JournalRow>& rows) {
    JournalRows journal;
    journal.file = "devices.db";
    journal.time = 1614834367;
    journal.user = "OPERATOR";
    journal.login = "operator";
    journal.key = std::span<const uint8_t>(key.data(), 4);
    journal.rows = rows;
    return journal;
}

std::vector<StoredJournalRow> journal(RecordStorage& file, const uint8_t* key = nullptr) {
    std::vector<StoredJournalRow> rows;
    EXPECT_EQ(file.read_journal(key,
                                [&](const StoredJournalRow& row) {
                                    rows.push_back(row);
                                    return true;
                                }),
              RS_OK);
    return rows;
}

// A data root opened as the host (the error log lives there) and a fresh
// schema on the test server made into a store.
class PgStoreTest : public TempRootTest {
  protected:
    void SetUp() override {
        TempRootTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        REQUIRE_POSTGRES();
        schema_.emplace();
        ASSERT_TRUE(admin_.open(schema_->conninfo(), 2000, &error_)) << error_;
        ASSERT_TRUE(hostlibs::detail::init_schema(admin_, &error_)) << error_;
        devices_ = open_file(store_, schema_->conninfo(), kDevices);
        ASSERT_NE(devices_, nullptr);
    }

    std::unique_ptr<RecordStorage> open_file(PgRecordStore& store, const std::string& conninfo,
                                             const RecordLayout& layout, int busy_ms = 2000) {
        std::string why;
        EXPECT_TRUE(store.open(conninfo, busy_ms, &why)) << why;
        auto file = store.open_file(layout, false, &why);
        EXPECT_NE(file, nullptr) << why;
        return file;
    }

    int64_t put(RecordStorage& file, const Bytes& bytes) {
        int64_t position = 0;
        EXPECT_EQ(file.begin_write(), RS_OK);
        EXPECT_EQ(file.upsert(bytes, &position), RS_OK) << file.last_error();
        EXPECT_EQ(file.commit_write(), RS_OK) << file.last_error();
        return position;
    }

    std::vector<Bytes> keys_in_order(RecordStorage& file) {
        std::vector<Bytes> keys;
        EXPECT_EQ(file.scan([&](const StoredRecord& r) {
            keys.emplace_back(r.data.begin(), r.data.begin() + 4);
            return true;
        }),
                  RS_OK);
        return keys;
    }

    std::optional<PgTestSchema> schema_;
    PgConnection admin_;
    PgRecordStore store_;
    std::unique_ptr<RecordStorage> devices_;
};

TEST_F(PgStoreTest, KeysOrderAsUnsignedBytesInEveryRead) {
    for (uint8_t first : {0x80, 0x00, 0xFF, 0x7F}) {
        put(*devices_, record({first, 1, 2, 3}, "n"));
    }
    const std::vector<Bytes> expected = {
        {0x00, 1, 2, 3}, {0x7F, 1, 2, 3}, {0x80, 1, 2, 3}, {0xFF, 1, 2, 3}};
    EXPECT_EQ(keys_in_order(*devices_), expected);

    StoredRecord r;
    ASSERT_EQ(devices_->first(&r), RS_OK);
    EXPECT_EQ(r.data[0], 0x00);
    ASSERT_EQ(devices_->last(&r), RS_OK);
    EXPECT_EQ(r.data[0], 0xFF);

    StoredRecord out[4];
    int count = 0;
    const uint8_t from[4] = {0x7F, 1, 2, 3};
    ASSERT_EQ(devices_->batch(true, from, 4, out, &count), RS_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(out[0].data[0], 0x80);
    EXPECT_EQ(out[1].data[0], 0xFF);
    const uint8_t back_from[4] = {0x80, 1, 2, 3};
    ASSERT_EQ(devices_->batch(false, back_from, 4, out, &count), RS_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(out[0].data[0], 0x7F);
    EXPECT_EQ(out[1].data[0], 0x00);
    const uint8_t end[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(devices_->batch(true, end, 4, out, &count), RS_END_OF_FILE);
    EXPECT_EQ(count, 0);
}

TEST_F(PgStoreTest, ScanPagesThroughEveryRecordAndStopsWhenAsked) {
    ASSERT_EQ(devices_->begin_write(), RS_OK);
    int64_t position = 0;
    for (int i = 2499; i >= 0; --i) {
        ASSERT_EQ(
            devices_->upsert(record({static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 0, 0}),
                             &position),
            RS_OK);
    }
    ASSERT_EQ(devices_->commit_write(), RS_OK);
    const std::vector<Bytes> keys = keys_in_order(*devices_);
    ASSERT_EQ(keys.size(), 2500u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());

    int visited = 0;
    EXPECT_EQ(devices_->scan([&](const StoredRecord&) { return ++visited < 10; }), RS_OK);
    EXPECT_EQ(visited, 10);
}

TEST_F(PgStoreTest, PositionsAreKeptByReplacementAndNeverReused) {
    const int64_t a = put(*devices_, record({1, 0, 0, 0}, "first"));
    const int64_t b = put(*devices_, record({2, 0, 0, 0}, "second"));
    EXPECT_GT(b, a);
    EXPECT_EQ(put(*devices_, record({1, 0, 0, 0}, "again")), a);

    StoredRecord r;
    ASSERT_EQ(devices_->direct(a, &r), RS_OK);
    EXPECT_EQ(name_of(r), "again");
    EXPECT_EQ(r.size, 16);

    const uint8_t key_b[4] = {2, 0, 0, 0};
    ASSERT_EQ(devices_->remove(key_b), RS_OK);
    EXPECT_EQ(devices_->remove(key_b), RS_KEY_NOT_FOUND);
    EXPECT_EQ(devices_->direct(b, &r), RS_INVALID_RECORD_ADDRESS);
    EXPECT_EQ(devices_->equal(key_b, &r), RS_KEY_NOT_FOUND);
    // The removed record's key comes back under a new position.
    EXPECT_GT(put(*devices_, record({2, 0, 0, 0}, "new")), b);
    EXPECT_EQ(devices_->direct(0, &r), RS_INVALID_RECORD_ADDRESS);
    EXPECT_EQ(devices_->direct(int64_t{1} << 32, &r), RS_INVALID_RECORD_ADDRESS);
}

TEST_F(PgStoreTest, StoredRecordsOfAnotherLengthReadSafely) {
    // Written by hand: one short record, one longer than the layout.
    schema_->exec(
        "INSERT INTO devices(key, data) VALUES ('\\x01000000', '\\x01000000414243'),"
        " ('\\x02000000', '\\x02000000" +
        std::string(40, 'a') + "')");
    StoredRecord r;
    const uint8_t short_key[4] = {1, 0, 0, 0};
    ASSERT_EQ(devices_->equal(short_key, &r), RS_OK);
    EXPECT_EQ(r.size, 7);
    EXPECT_EQ(r.data[6], 'C');
    EXPECT_TRUE(std::all_of(r.data.begin() + 7, r.data.end(), [](uint8_t b) { return b == 0; }));
    // A swap compares what is stored, not its padded form.
    EXPECT_EQ(devices_->swap(r.position, stored_bytes(r), record({1, 0, 0, 0}, "full"), nullptr),
              RS_OK);

    const uint8_t long_key[4] = {2, 0, 0, 0};
    EXPECT_EQ(devices_->equal(long_key, &r), RS_BUFFER_TOO_SHORT);
    EXPECT_EQ(devices_->last(&r), RS_BUFFER_TOO_SHORT);
    StoredRecord out[4];
    int count = 0;
    const uint8_t start[4] = {0, 0, 0, 0};
    ASSERT_EQ(devices_->batch(true, start, 4, out, &count), RS_OK);
    EXPECT_EQ(count, 1);  // the records before the long one
    EXPECT_EQ(devices_->batch(true, short_key, 4, out, &count), RS_BUFFER_TOO_SHORT);
    EXPECT_EQ(devices_->scan([](const StoredRecord&) { return true; }), RS_BUFFER_TOO_SHORT);
}

TEST_F(PgStoreTest, BatchesSeeAnotherSessionsChangesBetweenCalls) {
    for (uint8_t k : {10, 20, 30, 40}) {
        put(*devices_, record({k, 0, 0, 0}));
    }
    PgRecordStore other_store;
    auto other = open_file(other_store, schema_->conninfo(), kDevices);
    ASSERT_NE(other, nullptr);

    StoredRecord out[2];
    int count = 0;
    const uint8_t start[4] = {0, 0, 0, 0};
    ASSERT_EQ(devices_->batch(true, start, 2, out, &count), RS_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(out[1].data[0], 20);

    put(*other, record({25, 0, 0, 0}));
    const uint8_t gone[4] = {30, 0, 0, 0};
    ASSERT_EQ(other->remove(gone), RS_OK);
    ASSERT_EQ(devices_->batch(true, out[1].data.data(), 2, out, &count), RS_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(out[0].data[0], 25);
    EXPECT_EQ(out[1].data[0], 40);

    put(*other, record({35, 0, 0, 0}));
    const uint8_t first_gone[4] = {10, 0, 0, 0};
    ASSERT_EQ(other->remove(first_gone), RS_OK);
    ASSERT_EQ(devices_->batch(false, out[1].data.data(), 2, out, &count), RS_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(out[0].data[0], 35);
    EXPECT_EQ(out[1].data[0], 25);
    ASSERT_EQ(devices_->batch(false, out[1].data.data(), 2, out, &count), RS_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(out[0].data[0], 20);
}

TEST_F(PgStoreTest, SwapWritesOnlyOverTheExpectedBytesAndJournalsWithIt) {
    const Bytes before = record({1, 0, 0, 0}, "old", 1);
    const int64_t position = put(*devices_, before);
    put(*devices_, record({2, 0, 0, 0}, "other"));

    const Bytes after = record({1, 0, 0, 0}, "new", 2);
    const JournalRows rows = journal_of(
        after,
        {{"name", true, std::span(before).subspan(4, 8), std::span(after).subspan(4, 8)},
         {"count", true, std::span(before).subspan(12, 4), std::span(after).subspan(12, 4)}});
    ASSERT_EQ(devices_->swap(position, before, after, &rows), RS_OK) << devices_->last_error();
    StoredRecord r;
    ASSERT_EQ(devices_->direct(position, &r), RS_OK);
    EXPECT_EQ(stored_bytes(r), after);
    ASSERT_EQ(journal(*devices_).size(), 2u);

    // Stale bytes, a gone record, another record's key: nothing written, nothing journalled.
    EXPECT_EQ(devices_->swap(position, before, record({1, 0, 0, 0}, "lost"), &rows), kSwapMissed);
    EXPECT_EQ(devices_->swap(position + 100, after, record({1, 0, 0, 0}, "lost"), &rows),
              kSwapMissed);
    EXPECT_EQ(devices_->swap(position, after, record({2, 0, 0, 0}, "taken"), &rows),
              RS_DUPLICATE_KEY);
    ASSERT_EQ(devices_->direct(position, &r), RS_OK);
    EXPECT_EQ(stored_bytes(r), after);
    EXPECT_EQ(journal(*devices_).size(), 2u);

    // A swap may change the key itself; the record keeps its position.
    ASSERT_EQ(devices_->swap(position, after, record({3, 0, 0, 0}, "moved"), nullptr), RS_OK);
    const uint8_t moved[4] = {3, 0, 0, 0};
    ASSERT_EQ(devices_->equal(moved, &r), RS_OK);
    EXPECT_EQ(r.position, position);
}

TEST_F(PgStoreTest, JournalReadsNewestFirstPerFileAndPerKey) {
    const Bytes a = record({1, 0, 0, 0}, "a");
    const Bytes b = record({2, 0, 0, 0}, "b");
    ASSERT_EQ(devices_->begin_write(), RS_OK);
    int64_t pa = 0, pb = 0;
    ASSERT_EQ(devices_->upsert(a, &pa), RS_OK);
    ASSERT_EQ(devices_->append_journal(
                  pa, journal_of(a, {{"name", false, {}, std::span(a).subspan(4, 8)}})),
              RS_OK);
    ASSERT_EQ(devices_->upsert(b, &pb), RS_OK);
    ASSERT_EQ(devices_->append_journal(
                  pb, journal_of(b, {{"name", false, {}, std::span(b).subspan(4, 8)}})),
              RS_OK);
    ASSERT_EQ(devices_->commit_write(), RS_OK);
    const Bytes a2 = record({1, 0, 0, 0}, "a2");
    const JournalRows change =
        journal_of(a2, {{"name", true, std::span(a).subspan(4, 8), std::span(a2).subspan(4, 8)}});
    ASSERT_EQ(devices_->swap(pa, a, a2, &change), RS_OK);

    // Another file's journal shares the table but not the reads.
    PgRecordStore settings_store;
    auto settings = open_file(settings_store, schema_->conninfo(), kSettings);
    ASSERT_NE(settings, nullptr);
    JournalRows theirs = journal_of(a, {{"name", false, {}, std::span(a).subspan(4, 8)}});
    theirs.file = "settings.db";
    ASSERT_EQ(settings->append_journal(pa, theirs), RS_OK);

    const auto all = journal(*devices_);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_GT(all[0].id, all[1].id);
    EXPECT_GT(all[1].id, all[2].id);
    EXPECT_EQ(all[0].new_bytes, std::string("a2\0\0\0\0\0\0", 8));
    EXPECT_TRUE(all[0].has_old);
    EXPECT_EQ(all[0].position, pa);
    EXPECT_EQ(all[0].user, "OPERATOR");
    EXPECT_EQ(all[0].time, 1614834367u);
    EXPECT_EQ(all[0].file, "devices.db");
    EXPECT_EQ(all[0].key, std::string("\x01\0\0\0", 4));
    EXPECT_FALSE(all[2].has_old);  // a new record's field has no old value
    EXPECT_EQ(all[2].new_bytes, std::string("a\0\0\0\0\0\0\0", 8));

    const auto of_a = journal(*devices_, a.data());
    ASSERT_EQ(of_a.size(), 2u);
    EXPECT_EQ(of_a[0].id, all[0].id);
    EXPECT_EQ(of_a[1].id, all[2].id);
    EXPECT_EQ(journal(*settings).size(), 1u);
}

TEST_F(PgStoreTest, JournalReadsPastOnePage) {
    const Bytes a = record({1, 0, 0, 0}, "a");
    std::vector<hostlibs::detail::JournalRow> rows(1200,
                                                   {"name", false, {}, std::span(a).subspan(4, 8)});
    ASSERT_EQ(devices_->append_journal(7, journal_of(a, rows)), RS_OK);
    const auto read = journal(*devices_);
    ASSERT_EQ(read.size(), 1200u);
    for (size_t i = 1; i < read.size(); ++i) {
        ASSERT_LT(read[i].id, read[i - 1].id);
    }
}

TEST_F(PgStoreTest, AWriteIsAllOrNothing) {
    ASSERT_EQ(devices_->begin_write(), RS_OK);
    int64_t position = 0;
    ASSERT_EQ(devices_->upsert(record({1, 0, 0, 0}), &position), RS_OK);
    devices_->rollback_write();
    StoredRecord r;
    EXPECT_EQ(devices_->first(&r), RS_END_OF_FILE);

    // A statement that fails inside a write undoes it: the commit after it
    // must not report success.
    const int64_t taken = put(*devices_, record({9, 0, 0, 0}));
    ASSERT_EQ(devices_->begin_write(), RS_OK);
    ASSERT_EQ(devices_->upsert(record({1, 0, 0, 0}), &position), RS_OK);
    const uint8_t existing[16] = {9};
    ASSERT_EQ(devices_->equal(existing, &r), RS_OK);
    EXPECT_EQ(devices_->swap(taken, stored_bytes(r), record({1, 0, 0, 0}), nullptr),
              RS_DUPLICATE_KEY);
    EXPECT_NE(devices_->commit_write(), RS_OK);
    const uint8_t key[4] = {1, 0, 0, 0};
    EXPECT_EQ(devices_->equal(key, &r), RS_KEY_NOT_FOUND);
    // And the connection serves again afterwards.
    put(*devices_, record({2, 0, 0, 0}));

    // The server's warnings never reach the terminal.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(admin_.exec("ROLLBACK").ok());  // "no transaction in progress"
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PgStoreTest, PasswordHashesAreFoundByTheirExactName) {
    uint8_t name[30];
    std::fill(std::begin(name), std::end(name), ' ');
    name[0] = 0x80;
    std::string hash;
    EXPECT_EQ(devices_->find_hash(name, &hash), RS_KEY_NOT_FOUND);
    ASSERT_EQ(devices_->store_hash(name, "$argon2id$one"), RS_OK);
    ASSERT_EQ(devices_->store_hash(name, "$argon2id$two"), RS_OK);
    ASSERT_EQ(devices_->find_hash(name, &hash), RS_OK);
    EXPECT_EQ(hash, "$argon2id$two");
    name[0] = 0x7F;
    EXPECT_EQ(devices_->find_hash(name, &hash), RS_KEY_NOT_FOUND);
}

// A failure is counted only over the row as it was read, so tries of many
// workstations at once each count; the times are the server's.
TEST_F(PgStoreTest, PasswordFailuresCountOnlyOverWhatWasRead) {
    uint8_t name[30];
    std::fill(std::begin(name), std::end(name), ' ');
    name[0] = 'A';
    PasswordFailures none;
    ASSERT_EQ(devices_->find_failures(name, &none), RS_OK);
    EXPECT_EQ(none.failures, 0);
    EXPECT_GT(none.now_ms, 1600000000000);
    ASSERT_EQ(devices_->count_failure(name, none), RS_OK);
    EXPECT_EQ(devices_->count_failure(name, none), kSwapMissed) << "counted by another meanwhile";
    PasswordFailures one;
    ASSERT_EQ(devices_->find_failures(name, &one), RS_OK);
    EXPECT_EQ(one.failures, 1);
    EXPECT_GE(one.last_failure_ms, none.now_ms);
    ASSERT_EQ(devices_->count_failure(name, one), RS_OK);
    EXPECT_EQ(devices_->count_failure(name, one), kSwapMissed);
    PasswordFailures two;
    ASSERT_EQ(devices_->find_failures(name, &two), RS_OK);
    EXPECT_EQ(two.failures, 2);
    ASSERT_EQ(devices_->clear_failures(name), RS_OK);
    ASSERT_EQ(devices_->find_failures(name, &two), RS_OK);
    EXPECT_EQ(two.failures, 0);
}

TEST_F(PgStoreTest, LocksHeldPastTheBusyTimeoutAreStatusesNotErrors) {
    const Bytes bytes = record({1, 0, 0, 0}, "locked");
    const int64_t position = put(*devices_, bytes);
    PgRecordStore impatient_store;
    auto impatient = open_file(impatient_store, schema_->conninfo(), kDevices, 200);
    ASSERT_NE(impatient, nullptr);

    PgConnection holder;
    ASSERT_TRUE(holder.open(schema_->conninfo(), 2000, &error_)) << error_;
    ASSERT_TRUE(holder.begin().ok());
    ASSERT_TRUE(holder.exec("SELECT * FROM devices FOR UPDATE").ok());
    EXPECT_EQ(impatient->swap(position, bytes, record({1, 0, 0, 0}, "mine"), nullptr),
              RS_RECORD_LOCKED);
    EXPECT_EQ(impatient->remove(bytes.data()), RS_RECORD_LOCKED);
    StoredRecord r;
    EXPECT_EQ(impatient->equal(bytes.data(), &r), RS_OK);  // a row lock blocks no reader

    ASSERT_TRUE(holder.exec("LOCK TABLE devices IN ACCESS EXCLUSIVE MODE").ok());
    EXPECT_EQ(impatient->equal(bytes.data(), &r), RS_FILE_LOCKED);
    holder.rollback();

    EXPECT_EQ(impatient->swap(position, bytes, record({1, 0, 0, 0}, "mine"), nullptr), RS_OK);
    EXPECT_TRUE(store_failures().empty());
}

TEST_F(PgStoreTest, SchemaInitIsRepeatableAndRefusesANewerVersion) {
    const char* kShape =
        "SELECT string_agg(table_name || '.' || column_name || ':' || data_type, ',' ORDER BY"
        " table_name, column_name) || (SELECT string_agg(indexname, ',' ORDER BY indexname)"
        " FROM pg_indexes WHERE schemaname = current_schema())"
        " FROM information_schema.columns WHERE table_schema = current_schema()";
    const int64_t position = put(*devices_, record({1, 0, 0, 0}));
    PgResult before = admin_.exec(kShape);
    ASSERT_TRUE(before.ok());
    ASSERT_TRUE(hostlibs::detail::init_schema(admin_, &error_)) << error_;
    PgResult after = admin_.exec(kShape);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.text(0, 0), before.text(0, 0));
    StoredRecord r;
    EXPECT_EQ(devices_->direct(position, &r), RS_OK);
    EXPECT_GT(put(*devices_, record({2, 0, 0, 0})), position);  // the identity went on

    schema_->exec("UPDATE store_meta SET value = 99 WHERE name = 'schema_version'");
    EXPECT_FALSE(hostlibs::detail::init_schema(admin_, &error_));
    EXPECT_NE(error_.find("version 99"), std::string::npos) << error_;
    EXPECT_NE(error_.find("version " + std::to_string(hostlibs::detail::kStoreSchemaVersion)),
              std::string::npos)
        << error_;
    PgRecordStore newer;
    EXPECT_FALSE(newer.open(schema_->conninfo(), 2000, &error_));
    EXPECT_NE(error_.find("version 99"), std::string::npos) << error_;
}

TEST_F(PgStoreTest, AStoreWithoutSchemaOrOfAnotherLayoutIsRefused) {
    PgTestSchema empty;
    PgRecordStore store;
    EXPECT_FALSE(store.open(empty.conninfo(), 2000, &error_));
    EXPECT_NE(error_.find("devgroup store init"), std::string::npos) << error_;

    RecordLayout wider = kDevices;
    wider.record_size = 20;
    EXPECT_EQ(store_.open_file(wider, false, &error_), nullptr);
    EXPECT_NE(error_.find("another layout"), std::string::npos) << error_;
    // Read-only, a missing layout is not recorded.
    EXPECT_NE(store_.open_file(kSettings, true, &error_), nullptr) << error_;
    PgResult layouts = admin_.exec("SELECT count(*) FROM layouts WHERE table_name = 'settings'");
    ASSERT_TRUE(layouts.ok());
    EXPECT_EQ(layouts.text(0, 0), "0");
}

TEST_F(PgStoreTest, TheWorkstationRoleWritesRecordsButNotTheSchema) {
    const std::string role = schema_->create_login_role("workstation", "s3cret");
    ASSERT_TRUE(hostlibs::detail::grant_workstation_role(admin_, role, &error_)) << error_;
    const std::string conninfo = schema_->tcp_conninfo(role, schema_->write_pgpass(role, "s3cret"));

    PgRecordStore store;
    auto file = open_file(store, conninfo, kDevices);
    ASSERT_NE(file, nullptr);
    const Bytes bytes = record({1, 0, 0, 0}, "ws");
    const int64_t position = put(*file, bytes);
    const Bytes after = record({1, 0, 0, 0}, "ws2");
    const JournalRows rows = journal_of(
        after, {{"name", true, std::span(bytes).subspan(4, 8), std::span(after).subspan(4, 8)}});
    EXPECT_EQ(file->swap(position, bytes, after, &rows), RS_OK) << file->last_error();
    uint8_t name[30] = {'n'};
    EXPECT_EQ(file->store_hash(name, "h"), RS_OK) << file->last_error();
    PasswordFailures failures;
    EXPECT_EQ(file->find_failures(name, &failures), RS_OK) << file->last_error();
    EXPECT_EQ(file->count_failure(name, failures), RS_OK) << file->last_error();
    EXPECT_EQ(file->clear_failures(name), RS_OK) << file->last_error();

    PgConnection workstation;
    ASSERT_TRUE(workstation.open(conninfo, 2000, &error_)) << error_;
    EXPECT_FALSE(workstation.exec("CREATE TABLE intruder(i int)").ok());
    EXPECT_FALSE(workstation.exec("DELETE FROM journal").ok());
    EXPECT_FALSE(workstation.exec("UPDATE store_meta SET value = 2").ok());
}

// A store of version 1 gets the table of password failures and the
// journal's login column, and a workstation granted before may use them at
// once; journal rows written before read with no login.
TEST_F(PgStoreTest, AnUpgradeGivesGrantedWorkstationsThePasswordFailuresAndTheLogin) {
    const std::string role = schema_->create_login_role("older", "s3cret");
    ASSERT_TRUE(hostlibs::detail::grant_workstation_role(admin_, role, &error_)) << error_;
    schema_->exec(
        "DROP TABLE password_failures;"
        "ALTER TABLE journal DROP COLUMN login;"
        "INSERT INTO journal(file, time, \"user\", key, pos, field, old, new)"
        " VALUES('devices.db', 1, 'ADAM', '\\x01000000', 1, 'name', NULL, '\\x6f6c64');"
        "UPDATE store_meta SET value = 1 WHERE name = 'schema_version'");
    int64_t found = 0;
    ASSERT_TRUE(hostlibs::detail::init_schema(admin_, &error_, &found)) << error_;
    EXPECT_EQ(found, 1);

    PgRecordStore store;
    auto file = open_file(store, schema_->tcp_conninfo(role, schema_->write_pgpass(role, "s3cret")),
                          kDevices);
    ASSERT_NE(file, nullptr);
    uint8_t name[30] = {'n'};
    PasswordFailures failures;
    ASSERT_EQ(file->find_failures(name, &failures), RS_OK) << file->last_error();
    EXPECT_EQ(file->count_failure(name, failures), RS_OK) << file->last_error();
    EXPECT_EQ(file->clear_failures(name), RS_OK) << file->last_error();

    const Bytes key = record({1, 0, 0, 0});
    ASSERT_EQ(file->append_journal(
                  1, journal_of(key, {{"name", false, {}, std::span(key).subspan(4, 8)}})),
              RS_OK)
        << file->last_error();
    const std::vector<StoredJournalRow> rows = journal(*file);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].login, "operator");
    EXPECT_EQ(rows[1].user, "ADAM");
    EXPECT_EQ(rows[1].login, "");
}

TEST_F(PgStoreTest, AConnectionLostDuringAWriteFailsItToTheEnd) {
    const std::string app = "devgroup_lost_" + std::to_string(getpid());
    PgRecordStore store;
    auto file = open_file(store, schema_->conninfo() + " application_name=" + app, kDevices);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->begin_write(), RS_OK);
    int64_t position = 0;
    ASSERT_EQ(file->upsert(record({1, 0, 0, 0}), &position), RS_OK);

    PgParams name;
    name.text(app);
    ASSERT_TRUE(admin_
                    .exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                          " WHERE application_name = $1",
                          {hostlibs::detail::kTextOid}, name)
                    .ok());
    for (int i = 0; i < 500; ++i) {
        PgResult left =
            admin_.exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = $1",
                        {hostlibs::detail::kTextOid}, name);
        ASSERT_TRUE(left.ok());
        if (left.integer(0, 0) == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The write is gone with the connection; later writes must not reconnect
    // and land outside it.
    EXPECT_EQ(file->upsert(record({2, 0, 0, 0}), &position), RS_IO_ERROR);
    EXPECT_EQ(file->upsert(record({3, 0, 0, 0}), &position), RS_IO_ERROR);
    EXPECT_NE(file->commit_write(), RS_OK);
    file->rollback_write();
    // One loss of the connection, one record, however many calls it fails.
    EXPECT_EQ(store_failures().size(), 1u);
    StoredRecord r;
    EXPECT_EQ(file->first(&r), RS_END_OF_FILE);
}

TEST_F(PgStoreTest, AServerRestartFailsTheCallInFlightOnceAndTheNextCallReconnects) {
    PgPrivateServer server;
    PgConnection admin;
    ASSERT_TRUE(admin.open(server.conninfo(), 2000, &error_)) << error_;
    ASSERT_TRUE(hostlibs::detail::init_schema(admin, &error_)) << error_;
    admin.close();
    PgRecordStore store;
    auto file = open_file(store, server.conninfo(), kDevices);
    ASSERT_NE(file, nullptr);
    const Bytes bytes = record({1, 0, 0, 0}, "kept");
    put(*file, bytes);

    server.restart();
    StoredRecord r;
    EXPECT_EQ(file->equal(bytes.data(), &r), RS_IO_ERROR);
    const auto failures = store_failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].source, "RECORDS");
    EXPECT_NE(failures[0].text.find("devices"), std::string::npos) << failures[0].text;
    EXPECT_NE(file->last_error().find("devices"), std::string::npos);

    ASSERT_EQ(file->equal(bytes.data(), &r), RS_OK) << file->last_error();
    EXPECT_EQ(name_of(r), "kept");
    EXPECT_EQ(store_failures().size(), 1u);
}

}  // namespace

TEST(PgStoreOpen, AConnectionStringWithAPasswordIsRefused) {
    std::string why;
    for (const char* conninfo :
         {"host=/tmp dbname=devgroup password=secret", "postgresql://alice:secret@db.example/x"}) {
        EXPECT_FALSE(PgConnection::conninfo_acceptable(conninfo, &why)) << conninfo;
        EXPECT_NE(why.find("~/.pgpass"), std::string::npos) << why;
        PgRecordStore store;
        EXPECT_FALSE(store.open(conninfo, 2000, &why));
        EXPECT_NE(why.find("PGPASSFILE"), std::string::npos) << why;
    }
    EXPECT_TRUE(PgConnection::conninfo_acceptable("host=/tmp passfile=/home/a/.pgpass", &why));
    EXPECT_TRUE(PgConnection::conninfo_acceptable("service=devgroup", &why));
    EXPECT_FALSE(PgConnection::conninfo_acceptable("host='unclosed", &why));
}

TEST(PgStoreOpen, AServerThatIsDownIsNamedWithLibpqsReason) {
    TempFolder nowhere("pg-down-");
    PgRecordStore store;
    std::string why;
    EXPECT_FALSE(store.open("host=" + nowhere.path() + " port=5999 connect_timeout=2", 2000, &why));
    EXPECT_NE(why.find(nowhere.path() + ":5999"), std::string::npos) << why;
    EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}
