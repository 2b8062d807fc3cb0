// The history against real databases: SQLite files in a temporary folder and a PostgreSQL
// server of the test's own (pgcluster.h). Every case that does not depend on the database's
// kind runs on both.
#include "history/csvwriter.h"
#include "history/historydatabase.h"
#include "history/pendingtests.h"
#include "history/testarchive.h"
#include "history/testlisting.h"
#include "history/testscsv.h"
#include "tests/history/pgcase.h"
#include "tests/support/archivewait.h"
#include "tests/support/filesizecap.h"
#include "tests/support/okresult.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <set>

using namespace qova::history;

namespace {

QString gSelf; // this program, for the workers of the two-process case

enum class Backend { Sqlite, Postgresql };

QDateTime at(int day, int hour, int minute, int offsetSeconds = 3600)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone(offsetSeconds));
}

TestEntry sample(const QString &registration, const QDateTime &when, int co = 123)
{
    TestEntry e = NewEntry(when);
    e.registration = registration;
    e.vehicle = QStringLiteral("FORD FIESTA 1.2");
    e.companyHeader = QStringLiteral("BAY 1 MOTORS, \"QUALITY\"");
    e.fuel = QStringLiteral("PETROL");
    e.fuelCode = 1;
    e.printed = {co, 148, 87, 45, 12, 820, 905, 1002};
    e.received = {co, 148, 87, 45, 12, 820, 905, 1002};
    e.pageLines = {QStringLiteral("BAY 1 MOTORS"), QStringLiteral("EXHAUST EMISSIONS TEST REPORT"),
                   QStringLiteral("              OIL \u00B0C           90.5")};
    return e;
}

// A check read through an OBD adapter: the car's VIN, its lamp, codes and readiness, and
// where its engine speed and warmth came from.
TestEntry carCheck(const QString &registration, const QDateTime &when)
{
    TestEntry e = sample(registration, when);
    e.kind = kCheckKind;
    e.verdict = QStringLiteral("fail");
    e.measured = MeasuredCo | MeasuredHc | MeasuredRpm | MeasuredEfficiency;
    e.fastIdle = {QStringLiteral("pass"), 5, 34, 1004, 2750};
    e.vin = QStringLiteral("WF0AXXGAJA12345 (not trusted: 15 characters, not 17)");
    e.obdVerdict = QStringLiteral("fail");
    e.obdLamp = QStringLiteral("ON");
    e.obdCodes = QStringLiteral("P0133, P0420");
    e.obdReadiness = QStringLiteral("Misfire: complete; Catalyst: incomplete; Oxygen sensor: incomplete");
    e.speedSource = QStringLiteral("OBD");
    e.warmSource = QStringLiteral("OBD coolant temperature");
    return e;
}

const QByteArray kStageHeader = "fast_idle_verdict,fast_idle_co_pct,fast_idle_hc_ppm,fast_idle_lambda,fast_idle_rpm,"
                                "natural_idle_verdict,natural_idle_co_pct,natural_idle_hc_ppm,natural_idle_lambda,"
                                "natural_idle_rpm";
const QByteArray kCarHeader = "vin,obd_verdict,obd_lamp,obd_codes,obd_readiness,speed_source,warm_source";
// The car's columns of a test without them.
const QByteArray kNoCar = ",,,,,,,";

class Store : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { url = makeUrl(); }

    QString makeUrl()
    {
        if (GetParam() == Backend::Sqlite)
            return QStringLiteral("sqlite://") + dir.filePath(QStringLiteral("bay/history-%1.db").arg(++files));
        const qova::test::CaseDatabase made = qova::test::NewCaseDatabase();
        if (!made.failure.isEmpty())
            ADD_FAILURE() << made.failure.toStdString();
        skipped = made.skip;
        return made.url;
    }
    bool ready()
    {
        if (!skipped.isEmpty())
            return false;
        return !url.isEmpty();
    }

    QTemporaryDir dir;
    QString url;
    QString skipped;
    int files = 0;
};

#define REQUIRE_DATABASE()                                                                                             \
    do {                                                                                                               \
        if (!skipped.isEmpty())                                                                                        \
            GTEST_SKIP() << skipped.toStdString();                                                                     \
        ASSERT_FALSE(url.isEmpty());                                                                                   \
    } while (0)

std::string name(const ::testing::TestParamInfo<Backend> &info)
{
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgresql";
}

TEST_P(Store, SavedTestComesBackWhole)
{
    REQUIRE_DATABASE();
    HistoryDatabase db;
    ASSERT_TRUE(qova::test::Ok(db.open(url)));
    TestEntry entry = sample(QStringLiteral("AB12 CDE"), at(1, 9, 30));
    entry.received.efficiency = 450; // limited to 9999 on the page
    entry.printed.efficiency = 9999;
    entry.afr = true;
    entry.fahrenheit = true;
    entry.verdict = QStringLiteral("pass");
    entry.measured = MeasuredCo | MeasuredHc | MeasuredEfficiency;
    entry.fastIdle = {QStringLiteral("fail"), 25, 350, 1061, 2750};
    entry.naturalIdle = {QStringLiteral("pass"), std::nullopt, 0, std::nullopt, 800};
    ASSERT_TRUE(qova::test::Ok(db.save(entry)));
    EXPECT_GT(entry.id, 0);
    const std::optional<TestEntry> back = db.find(entry.id).valueOr(std::nullopt);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, entry);
    EXPECT_EQ(IsoTime(back->takenAt), QStringLiteral("2026-03-01T09:30:00+01:00"));
    EXPECT_EQ(db.schemaVersion().valueOr(-1), kSchemaVersion);
}

// No company header set, no vehicle typed, nothing on the page: still a test to keep.
TEST_P(Store, TestWithEmptyTextsIsSaved)
{
    REQUIRE_DATABASE();
    HistoryDatabase db;
    ASSERT_TRUE(qova::test::Ok(db.open(url)));
    TestEntry entry = NewEntry(at(1, 9, 30));
    entry.printed.co = 58;
    ASSERT_TRUE(qova::test::Ok(db.save(entry)));
    const std::optional<TestEntry> back = db.find(entry.id).valueOr(std::nullopt);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, entry);
    EXPECT_EQ(back->vehicle, QString());
}

TEST_P(Store, SavingTheSameTestAgainAddsNoRow)
{
    REQUIRE_DATABASE();
    HistoryDatabase db;
    ASSERT_TRUE(qova::test::Ok(db.open(url)));
    TestEntry entry = sample(QStringLiteral("J123ABC"), at(1, 10, 0));
    TestEntry again = entry;
    ASSERT_TRUE(qova::test::Ok(db.save(entry)));
    ASSERT_TRUE(qova::test::Ok(db.save(again)));
    EXPECT_EQ(again.id, entry.id);
    EXPECT_EQ(db.count({}).valueOr(-1), 1);
}

TEST_P(Store, SearchIgnoresCaseAndBlanksNewestFirst)
{
    REQUIRE_DATABASE();
    HistoryDatabase db;
    ASSERT_TRUE(qova::test::Ok(db.open(url)));
    struct Saved {
        const char *registration;
        QDateTime when;
    };
    // Saved out of time order, as a queued test is: the list follows the time taken.
    const std::vector<Saved> saved = {{"AB12CDE", at(2, 9, 0)}, {"ab12 cde", at(3, 9, 0)},
                                      {"XY99ZZZ", at(4, 9, 0)}, {" AB12  CDE ", at(1, 9, 0)},
                                      {"AB12CDF", at(5, 9, 0)}, {"AB12CDE", at(3, 8, 0, -5 * 3600)}};
    for (const Saved &s : saved) {
        TestEntry e = sample(QString::fromLatin1(s.registration), s.when);
        ASSERT_TRUE(qova::test::Ok(db.save(e)));
    }
    struct Row {
        const char *query;
        std::vector<const char *> registrations; // as typed, newest first
    };
    const std::vector<Row> rows = {
        {"ab12 cde", {"AB12CDE", "ab12 cde", "AB12CDE", " AB12  CDE "}},
        {"AB12CDE", {"AB12CDE", "ab12 cde", "AB12CDE", " AB12  CDE "}},
        {"xy 99 zzz", {"XY99ZZZ"}},
        {"AB12", {}},
    };
    for (const Row &row : rows) {
        std::vector<QString> got;
        for (const TestEntry &e : db.search(QString::fromLatin1(row.query), 100).valueOr({}))
            got.push_back(e.registration);
        std::vector<QString> want;
        for (const char *r : row.registrations)
            want.push_back(QString::fromLatin1(r));
        EXPECT_EQ(got, want) << row.query;
        EXPECT_EQ(db.count(QString::fromLatin1(row.query)).valueOr(-1), static_cast<qint64>(want.size())) << row.query;
    }
    EXPECT_EQ(db.search({}, 2).valueOr({}).size(), 2u);
    EXPECT_EQ(db.search({}, 100, 5).valueOr({}).size(), 1u);
    ASSERT_TRUE(db.last(QStringLiteral("ab12cde")).valueOr(std::nullopt).has_value());
    EXPECT_EQ(IsoTime(db.last(QStringLiteral("ab12cde")).valueOr(std::nullopt)->takenAt),
              QStringLiteral("2026-03-03T08:00:00-05:00"));
    EXPECT_FALSE(db.last(QStringLiteral("  ")).valueOr(TestEntry{}).has_value());
}

TEST_P(Store, ViewShowsValuesAsPrinted)
{
    REQUIRE_DATABASE();
    HistoryDatabase db;
    ASSERT_TRUE(qova::test::Ok(db.open(url)));
    TestEntry lambda = sample(QStringLiteral("L1"), at(1, 9, 0), 5);
    lambda.received.co = -3; // the page shows 0.00
    lambda.printed.co = 0;
    TestEntry afr = sample(QStringLiteral("A1"), at(1, 9, 1), 1234);
    afr.afr = true;
    afr.fahrenheit = true;
    afr.printed.efficiency = 1470;
    afr.verdict = QStringLiteral("fail");
    ASSERT_TRUE(qova::test::Ok(db.save(lambda)));
    ASSERT_TRUE(qova::test::Ok(db.save(afr)));
    QSqlQuery q(db.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT id, kind, taken_at, registration, vehicle, fuel, co_pct, co2_pct, "
                                      "hc_ppm, o2_pct, nox_ppm, rpm, oil_temp_c, lambda, afr, verdict, "
                                      "oil_temp_unit, efficiency_unit FROM test_results ORDER BY id")))
        << q.lastError().text().toStdString();
    std::vector<QString> rows;
    while (q.next()) {
        QStringList fields;
        for (int i = 1; i < 18; ++i) {
            const QVariant v = q.value(i);
            fields.append(v.isNull()          ? QStringLiteral("NULL")
                          : i >= 6 && i <= 14 ? QString::number(v.toDouble(), 'g', 10)
                                              : v.toString());
        }
        rows.push_back(fields.join(u'|'));
    }
    EXPECT_EQ(rows, (std::vector<QString>{
                        "report|2026-03-01T09:00:00+01:00|L1|FORD FIESTA 1.2|PETROL|0|14.8|87|0.45|12|820|90.5|1.002|"
                        "NULL|NULL|C|lambda",
                        "report|2026-03-01T09:01:00+01:00|A1|FORD FIESTA 1.2|PETROL|12.34|14.8|87|0.45|12|820|90.5|"
                        "NULL|14.7|fail|F|afr"}));
}

// Another tool reading the view and one reading the export see the same columns.
TEST_P(Store, TheViewHasTheColumnsOfTheExport)
{
    REQUIRE_DATABASE();
    HistoryDatabase db;
    ASSERT_TRUE(qova::test::Ok(db.open(url)));
    QSqlQuery q(db.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM test_results"))) << q.lastError().text().toStdString();
    QStringList columns;
    for (int i = 0; i < q.record().count(); ++i)
        columns << q.record().fieldName(i);
    EXPECT_EQ(columns, TestsCsvHeader());
}

TEST_P(Store, NewerSchemaIsRefusedAndLeftAlone)
{
    REQUIRE_DATABASE();
    {
        HistoryDatabase db;
        ASSERT_TRUE(qova::test::Ok(db.open(url)));
        ASSERT_TRUE(QSqlQuery(db.connection()).exec(QStringLiteral("UPDATE schema_version SET version = 99")));
    }
    HistoryDatabase db;
    const Done opened = db.open(url);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.problem().text().indexOf(QStringLiteral("newer program (schema version 99")), -1)
        << opened.problem().text().toStdString();
    EXPECT_FALSE(db.isOpen());
}

TEST_P(Store, TwoProcessesSavingAtOnceLoseNothing)
{
    REQUIRE_DATABASE();
    constexpr int kEach = 60;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (const char *bay : {"BAYONE", "BAYTWO"}) {
        auto worker = std::make_unique<QProcess>();
        worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        worker->start(gSelf, {QStringLiteral("--save-worker"), url, QString::number(kEach), QString::fromLatin1(bay)});
        workers.push_back(std::move(worker));
    }
    std::set<qint64> ids;
    for (auto &worker : workers) {
        ASSERT_TRUE(worker->waitForFinished(120000));
        EXPECT_EQ(worker->exitCode(), 0);
        for (const QByteArray &line : worker->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                ids.insert(line.toLongLong());
    }
    EXPECT_EQ(ids.size(), 2u * kEach);
    HistoryDatabase db;
    ASSERT_TRUE(qova::test::Ok(db.open(url)));
    EXPECT_EQ(db.count({}).valueOr(-1), 2 * kEach);
    EXPECT_EQ(db.count(QStringLiteral("bayone")).valueOr(-1), kEach);
    EXPECT_EQ(db.count(QStringLiteral("baytwo")).valueOr(-1), kEach);
}

// A database made by each earlier version, with a test in it where the version had the
// table, opened by this program: brought up to date with nothing lost.
class Migration : public Store {};

// Saves `entry` with the columns version `version` had, as its program did; the id, or 0.
qint64 saveAsVersion(HistoryDatabase &db, int version, const TestEntry &entry)
{
    QStringList names, marks;
    for (const StoredColumn *c : ColumnsAt(version)) {
        names << QLatin1String(c->name);
        marks << QStringLiteral("?");
    }
    QSqlQuery q(db.connection());
    q.prepare(
        QStringLiteral("INSERT INTO tests (%1) VALUES (%2) RETURNING id").arg(names.join(u','), marks.join(u',')));
    for (const StoredColumn *c : ColumnsAt(version))
        q.addBindValue(SqlValue(*c, entry));
    if (!q.exec() || !q.next()) {
        ADD_FAILURE() << q.lastError().text().toStdString();
        return 0;
    }
    return q.value(0).toLongLong();
}

TEST_P(Migration, EveryEarlierVersionIsBroughtUpToDate)
{
    REQUIRE_DATABASE();
    for (int from = 0; from < kSchemaVersion; ++from) {
        SCOPED_TRACE(from);
        const QString here = from == 0 ? url : makeUrl();
        qint64 oldId = 0;
        {
            HistoryDatabase old;
            HistoryDatabase::Options options;
            options.upToVersion = from;
            ASSERT_TRUE(qova::test::Ok(old.open(here, options)));
            EXPECT_EQ(old.schemaVersion().valueOr(-1), from);
            if (from >= 1) {
                oldId = saveAsVersion(old, from, sample(QStringLiteral("OLD1"), at(1, 8, 0)));
                ASSERT_GT(oldId, 0);
            }
        }
        HistoryDatabase db;
        ASSERT_TRUE(qova::test::Ok(db.open(here)));
        EXPECT_EQ(db.schemaVersion().valueOr(-1), kSchemaVersion);
        TestEntry e = sample(QStringLiteral("NEW1"), at(1, 9, 0));
        ASSERT_TRUE(qova::test::Ok(db.save(e)));
        QSqlQuery q(db.connection());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT registration FROM test_results ORDER BY id")));
        QStringList seen;
        while (q.next())
            seen.append(q.value(0).toString());
        EXPECT_EQ(seen, from >= 1 ? QStringList({"OLD1", "NEW1"}) : QStringList({"NEW1"}));
        if (from >= 1) {
            EXPECT_GT(e.id, oldId);
        }
    }
}

// The tests in tests/history/data, as the program before the history said what a check
// measured saved them: two reports, a failed check and one stopped before any stage. Their
// ids as the database gave them; 0 as they wait in the queue.
std::vector<TestEntry> savedByVersion2(bool withIds)
{
    TestEntry report;
    report.uid = QStringLiteral("00000000-0000-4000-8000-000000000001");
    report.takenAt = QDateTime(QDate(2026, 3, 2), QTime(10, 41, 7), QTimeZone(3600));
    report.registration = QStringLiteral("SK08 RVX");
    report.vehicle = QStringLiteral("FORD FIESTA, 1.2 \u00E9");
    report.companyHeader = QStringLiteral("=CALL GARAGE");
    report.fuel = QStringLiteral("PETROL");
    report.fuelCode = 1;
    report.printed = report.received = {150, 145, 120, 50, 80, 850, 900, 1002};
    report.pageLines = {QStringLiteral("EXHAUST EMISSIONS TEST"), QStringLiteral("FUEL TYPE:  PETROL")};

    TestEntry afr = report;
    afr.uid = QStringLiteral("00000000-0000-4000-8000-000000000002");
    afr.takenAt = report.takenAt.addSecs(60);
    afr.registration = QStringLiteral("ab12cde");
    afr.companyHeader = QString();
    afr.fuel = QStringLiteral("LPG   ");
    afr.fuelCode = 0;
    afr.modeFlags = 0xA0;
    afr.afr = afr.fahrenheit = true;
    afr.printed = {9999, 999, 9999, 9999, 9999, 3000, 1940, 1550};
    afr.received = {12000, 999, 30000, 9999, 9999, 3000, 1940, 1550};

    TestEntry failed = report;
    failed.uid = QStringLiteral("00000000-0000-4000-8000-000000000003");
    failed.takenAt = report.takenAt.addSecs(120);
    failed.kind = kCheckKind;
    failed.registration = QStringLiteral("J123ABC");
    failed.printed = failed.received = {30, 0, 350, 0, 0, 2800, 812, 1061};
    failed.pageLines = {QStringLiteral("EMISSIONS CHECK CERTIFICATE"), QStringLiteral("Verdict: FAIL")};
    failed.verdict = QStringLiteral("fail");
    failed.measured = MeasuredCo | MeasuredHc | MeasuredRpm | MeasuredOilTemp | MeasuredEfficiency;

    TestEntry stopped = failed;
    stopped.uid = QStringLiteral("00000000-0000-4000-8000-000000000004");
    stopped.takenAt = report.takenAt.addSecs(180);
    stopped.fuel = QStringLiteral("CNG   ");
    stopped.fuelCode = 2;
    stopped.printed = stopped.received = {};
    stopped.pageLines = {QStringLiteral("EMISSIONS CHECK CERTIFICATE")};
    stopped.verdict = QStringLiteral("abandoned");
    stopped.measured = 0;

    std::vector<TestEntry> all{report, afr, failed, stopped};
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i].id = withIds ? static_cast<qint64>(i) + 1 : 0;
    return all;
}

QString dataFile(const char *name)
{
    return QStringLiteral(QOVA_HISTORY_DATA "/") + QLatin1String(name);
}

TEST_P(Migration, ADatabaseOfVersion2KeepsEveryTestAndSaysWhatItsChecksMeasured)
{
    REQUIRE_DATABASE();
    QString here;
    if (GetParam() == Backend::Sqlite) {
        const QString copy = dir.filePath(QStringLiteral("version2.db"));
        ASSERT_TRUE(QFile::copy(dataFile("history-v2.db"), copy));
        QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        here = QStringLiteral("sqlite://") + copy;
    } else {
        QString why;
        here = qova::test::SharedPgCluster(&why)->newDatabaseFrom(dataFile("history-v2-postgresql.sql"), &why);
        ASSERT_FALSE(here.isEmpty()) << why.toStdString();
    }
    HistoryDatabase db;
    ASSERT_TRUE(qova::test::Ok(db.open(here)));
    EXPECT_EQ(db.schemaVersion().valueOr(-1), kSchemaVersion);
    std::vector<TestEntry> want = savedByVersion2(true);
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(db.search({}, 10).valueOr({}), want);

    // A check saved now keeps its stages beside the old rows.
    TestEntry check = sample(QStringLiteral("J123ABC"), at(3, 9, 0));
    check.kind = kCheckKind;
    check.measured = MeasuredCo | MeasuredHc | MeasuredRpm | MeasuredEfficiency;
    check.fastIdle = {QStringLiteral("fail"), 25, 350, 1061, 2750};
    ASSERT_TRUE(qova::test::Ok(db.save(check)));
    EXPECT_GT(check.id, 4);
    EXPECT_EQ(db.find(check.id).valueOr(std::nullopt), check);

    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    const Result<qint64> exported = ExportTestsCsv(db, QStringLiteral("j123abc"), csv);
    ASSERT_TRUE(qova::test::Ok(exported));
    ASSERT_EQ(exported.value(), 3);
    const QList<QByteArray> rows = csv.data().split('\n');
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[1].toStdString(),
              QByteArray::number(check.id).toStdString() +
                  ",check,2026-03-03T09:00:00+01:00,J123ABC,FORD FIESTA 1.2,\"BAY 1 MOTORS, \"\"QUALITY\"\"\","
                  "PETROL,1.23,,87,,,820,,1.002,,C,lambda,,fail,0.25,350,1.061,2750,,,,," +
                  kNoCar.toStdString() + "\r");
    EXPECT_EQ(rows[2].toStdString(),
              "4,check,2026-03-02T10:44:07+01:00,J123ABC,\"FORD FIESTA, 1.2 \xC3\xA9\",'=CALL GARAGE,CNG,,,,,,,,,,"
              "C,lambda,abandoned,,,,,,,,,," +
                  kNoCar.toStdString() + "\r");
    EXPECT_EQ(rows[3].toStdString(),
              "3,check,2026-03-02T10:43:07+01:00,J123ABC,\"FORD FIESTA, 1.2 \xC3\xA9\",'=CALL GARAGE,PETROL,"
              "0.30,,350,,,2800,81.2,1.061,,C,lambda,fail,,,,,,,,,," +
                  kNoCar.toStdString() + "\r");

    // Other tools see the same through the view.
    QSqlQuery q(db.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT co2_pct, o2_pct, nox_ppm, hc_ppm, fast_idle_lambda FROM test_results "
                                      "WHERE id = 3")));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).isNull() && q.value(1).isNull() && q.value(2).isNull() && q.value(4).isNull());
    EXPECT_EQ(q.value(3).toInt(), 350);
}

// The car's columns: kept whole, shown by the view, and null for a test that has none.
TEST_P(Store, TheCarsColumnsComeBackAndShowInTheView)
{
    REQUIRE_DATABASE();
    HistoryDatabase db;
    ASSERT_TRUE(qova::test::Ok(db.open(url)));
    TestEntry check = carCheck(QStringLiteral("SK11 PXE"), at(1, 9, 0));
    TestEntry report = sample(QStringLiteral("SK11 PXE"), at(1, 9, 5));
    ASSERT_TRUE(qova::test::Ok(db.save(check)));
    ASSERT_TRUE(qova::test::Ok(db.save(report)));
    EXPECT_EQ(db.find(check.id).valueOr(std::nullopt), check);
    const std::optional<TestEntry> back = db.find(report.id).valueOr(std::nullopt);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, report);
    EXPECT_TRUE(back->vin.isNull() && back->obdVerdict.isNull() && back->speedSource.isNull());

    QSqlQuery q(db.connection());
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT id, %1 FROM test_results ORDER BY id").arg(QString::fromLatin1(kCarHeader))));
    std::vector<QStringList> rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 1; i <= 7; ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        rows.push_back(cells);
    }
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{check.vin, "fail", "ON", "P0133, P0420", check.obdReadiness, "OBD",
                                    "OBD coolant temperature"}));
    EXPECT_EQ(rows[1], QStringList(7, QStringLiteral("NULL")));
}

INSTANTIATE_TEST_SUITE_P(Both, Store, ::testing::Values(Backend::Sqlite, Backend::Postgresql), name);
// A database the program before the car's columns made, with a check and a report in it:
// both kept as they were, the new columns null, and a check with them saved beside them.
TEST_P(Migration, ADatabaseOfVersion3KeepsItsTestsWithTheCarsColumnsNull)
{
    REQUIRE_DATABASE();
    constexpr int kBefore = 3;
    TestEntry oldCheck = sample(QStringLiteral("J123ABC"), at(2, 9, 0));
    oldCheck.kind = kCheckKind;
    oldCheck.verdict = QStringLiteral("pass");
    oldCheck.measured = MeasuredCo | MeasuredHc | MeasuredRpm | MeasuredEfficiency | MeasuredOilTemp;
    oldCheck.fastIdle = {QStringLiteral("pass"), 5, 34, 1004, 2750};
    oldCheck.naturalIdle = {QStringLiteral("pass"), 10, 54, 1005, 800};
    TestEntry oldReport = sample(QStringLiteral("J123ABC"), at(2, 9, 5));
    {
        HistoryDatabase old;
        HistoryDatabase::Options options;
        options.upToVersion = kBefore;
        ASSERT_TRUE(qova::test::Ok(old.open(url, options)));
        oldCheck.id = saveAsVersion(old, kBefore, oldCheck);
        oldReport.id = saveAsVersion(old, kBefore, oldReport);
        ASSERT_GT(oldReport.id, oldCheck.id);
        QSqlQuery q(old.connection());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM test_results")));
        EXPECT_EQ(q.record().indexOf(QStringLiteral("vin")), -1) << "version 3 has no VIN";
    }
    HistoryDatabase db;
    ASSERT_TRUE(qova::test::Ok(db.open(url)));
    EXPECT_EQ(db.schemaVersion().valueOr(-1), kSchemaVersion);
    EXPECT_EQ(db.find(oldCheck.id).valueOr(std::nullopt), oldCheck);
    EXPECT_EQ(db.find(oldReport.id).valueOr(std::nullopt), oldReport);
    TestEntry now = carCheck(QStringLiteral("J123ABC"), at(3, 9, 0));
    ASSERT_TRUE(qova::test::Ok(db.save(now)));
    EXPECT_EQ(db.find(now.id).valueOr(std::nullopt), now);

    QSqlQuery q(db.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT id, vin, obd_lamp, warm_source, fast_idle_rpm FROM test_results "
                                      "ORDER BY id")));
    QStringList seen;
    while (q.next())
        seen << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(q.value(0).toLongLong())
                    .arg(q.value(1).isNull() ? QStringLiteral("NULL") : q.value(1).toString(),
                         q.value(2).isNull() ? QStringLiteral("NULL") : q.value(2).toString(),
                         q.value(3).isNull() ? QStringLiteral("NULL") : q.value(3).toString(),
                         q.value(4).isNull() ? QStringLiteral("NULL") : q.value(4).toString());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("%1 NULL NULL NULL 2750").arg(oldCheck.id),
                                 QStringLiteral("%1 NULL NULL NULL NULL").arg(oldReport.id),
                                 QStringLiteral("%1 %2 ON OBD coolant temperature 2750").arg(now.id).arg(now.vin)}));
}

INSTANTIATE_TEST_SUITE_P(Both, Migration, ::testing::Values(Backend::Sqlite, Backend::Postgresql), name);

// --- failures ---------------------------------------------------------------------------

class Failures : public ::testing::Test {
protected:
    QString pendingPath() const { return dir.filePath(QStringLiteral("pending-tests.json")); }
    TestArchive::Settings settings(const QString &url, int busyMs = 5000) const
    {
        return {url, {}, pendingPath(), busyMs};
    }
    QTemporaryDir dir;
};

using qova::test::ReadHistory;
using qova::test::SaveAndWait;

TEST_F(Failures, ServerDownKeepsTheTestAndSavesItAfterARestart)
{
    QString url;
    NEW_CASE_DATABASE_OR_END(url);
    qova::test::PgCluster *pg = qova::test::SharedPgCluster(nullptr); // running, as the database was made
    if (!pg->controllable())
        GTEST_SKIP() << "the server was named to the tests; stopping or freezing it is not theirs to do";
    {
        TestArchive archive(settings(url));
        archive.prepare();
        EXPECT_TRUE(archive.busy());
        ASSERT_TRUE(archive.settle());
        ASSERT_TRUE(archive.reachable()) << archive.problem().toStdString();
        EXPECT_TRUE(qova::test::Ok(SaveAndWait(archive, sample(QStringLiteral("UP1"), at(1, 9, 0)))));
        ASSERT_TRUE(pg->stop());
        const TestArchive::Saved outcome = SaveAndWait(archive, sample(QStringLiteral("DOWN1"), at(1, 9, 5)));
        ASSERT_TRUE(pg->resume());
        ASSERT_FALSE(outcome.ok());
        EXPECT_TRUE(outcome.problem().text().startsWith(QStringLiteral("The test could not be saved to the history at "
                                                                       "postgresql://qova@/history_")) ||
                    outcome.problem().text().startsWith(QStringLiteral("The history at postgresql://qova@/history_")))
            << outcome.problem().text().toStdString();
        EXPECT_NE(outcome.problem().text().indexOf(QStringLiteral("(1 waiting)")), -1)
            << outcome.problem().text().toStdString();
        EXPECT_EQ(archive.pendingCount(), 1);
    }
    // The program ends with the test waiting and starts again with the server back.
    TestArchive archive(settings(url));
    EXPECT_TRUE(qova::test::Ok(archive.start()));
    EXPECT_EQ(archive.pendingCount(), 1);
    int ended = 0;
    QObject::connect(&archive, &TestArchive::attemptEnded, [&] { ++ended; });
    // The server is reached in the background; the test waiting is saved once it answers.
    archive.retry();
    EXPECT_EQ(archive.pendingCount(), 1);
    ASSERT_TRUE(archive.settle());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(archive.pendingCount(), 0) << archive.problem().toStdString();
    EXPECT_FALSE(QFile::exists(pendingPath()));
    const auto db = ReadHistory(archive);
    EXPECT_EQ(db->count(QStringLiteral("down1")).valueOr(-1), 1);
    EXPECT_EQ(db->count({}).valueOr(-1), 2);
}

TEST_F(Failures, LockedFileKeepsTheTestUntilTheLockGoes)
{
    const QString path = dir.filePath(QStringLiteral("history.db"));
    const QString url = QStringLiteral("sqlite://") + path;
    TestArchive archive(settings(url, 100));
    ASSERT_TRUE(qova::test::Ok(SaveAndWait(archive, sample(QStringLiteral("FIRST"), at(1, 9, 0)))));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-bay"));
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        const TestArchive::Saved outcome = SaveAndWait(archive, sample(QStringLiteral("LOCKED"), at(1, 9, 1)));
        ASSERT_FALSE(outcome.ok());
        EXPECT_NE(outcome.problem().text().indexOf(QStringLiteral("locked")), -1)
            << outcome.problem().text().toStdString();
        EXPECT_EQ(archive.pendingCount(), 1);
        QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other-bay"));
    const TestArchive::Saved later = SaveAndWait(archive, sample(QStringLiteral("AFTER"), at(1, 9, 2)));
    EXPECT_TRUE(qova::test::Ok(later));
    EXPECT_EQ(archive.pendingCount(), 0);
    std::vector<QString> order;
    for (const TestEntry &e : ReadHistory(archive)->search({}, 10).valueOr({}))
        order.push_back(e.registration);
    EXPECT_EQ(order, (std::vector<QString>{"AFTER", "LOCKED", "FIRST"}));
}

TEST_F(Failures, DamagedFileIsNamedAndNeverWritten)
{
    const QString path = dir.filePath(QStringLiteral("history.db"));
    QByteArray damaged(8192, '\x5a');
    damaged.replace(0, 12, "not a db....");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    TestArchive archive(settings(QStringLiteral("sqlite://") + path));
    const TestArchive::Saved outcome = SaveAndWait(archive, sample(QStringLiteral("KEEP"), at(1, 9, 0)));
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.problem().text().startsWith(
        QStringLiteral("The history file %1 is damaged or not a history database: it is left as it is").arg(path)))
        << outcome.problem().text().toStdString();
    EXPECT_EQ(archive.pendingCount(), 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
}

TEST_F(Failures, FullDiskKeepsTheTestInMemoryAndSavesItWhenThereIsRoom)
{
    if (!qova::test::FileSizeCap::kAvailable)
        GTEST_SKIP() << qova::test::FileSizeCap::kMissing;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    TestArchive archive(settings(QStringLiteral("sqlite://") + path));
    ASSERT_TRUE(qova::test::Ok(SaveAndWait(archive, sample(QStringLiteral("ROOM"), at(1, 9, 0)))));
    TestEntry big = sample(QStringLiteral("BIG"), at(1, 9, 1));
    big.pageLines.append(QString(300000, u'x')); // needs pages the disk has no room for
    TestArchive::Saved outcome = Problem{QStringLiteral("not saved yet"), {}, {}};
    {
        const qint64 largest = std::max(QFileInfo(path).size(), QFileInfo(path + QStringLiteral("-wal")).size());
        qova::test::FileSizeCap cap(static_cast<rlim_t>(largest + 4096));
        outcome = SaveAndWait(archive, big);
    }
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.problem().text().contains(QStringLiteral("full")) ||
                outcome.problem().text().contains(QStringLiteral("I/O")))
        << outcome.problem().text().toStdString();
    EXPECT_NE(outcome.problem().text().indexOf(QStringLiteral("cannot be kept for longer")), -1)
        << outcome.problem().text().toStdString();
    EXPECT_EQ(archive.pendingCount(), 1);
    int saved = -1;
    QObject::connect(&archive, &TestArchive::drained, [&](int n) { saved = n; });
    archive.retry();
    ASSERT_TRUE(archive.settle());
    EXPECT_EQ(saved, 1);
    const auto db = ReadHistory(archive);
    EXPECT_EQ(db->count(QStringLiteral("big")).valueOr(-1), 1);
    EXPECT_EQ(db->last(QStringLiteral("big")).valueOr(std::nullopt)->pageLines.last().size(), 300000);
}

TEST_F(Failures, DamagedQueueFileIsMovedAsideNotDropped)
{
    {
        QFile file(pendingPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[{\"uid\": \"half a te");
    }
    PendingTests pending(pendingPath());
    const QString problem = pending.load();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("The file of tests waiting to be saved, %1, is damaged; it was "
                                                  "moved to %1.damaged-")
                                       .arg(pendingPath())))
        << problem.toStdString();
    EXPECT_EQ(pending.count(), 0);
    EXPECT_FALSE(QFile::exists(pendingPath()));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("pending-tests.json.damaged-*")}).size(), 1);
}

// A waiting test whose field is missing or of the wrong kind: what is said names the field,
// both from the test alone and from the queue's file, where it is the second test.
struct BadField {
    const char *name;
    const char *group; // nullptr: a field of the test itself
    const char *field;
    QJsonValue value; // undefined: the field is left out
    const char *why;
};

class QueueField : public ::testing::TestWithParam<BadField> {};

TEST_P(QueueField, IsNamedWithWhatIsWrong)
{
    const BadField &c = GetParam();
    QJsonObject test = ToJson(sample(QStringLiteral("AB12"), at(1, 9, 0)));
    const auto put = [&c](QJsonObject &object) {
        if (c.value.isUndefined())
            object.remove(QLatin1String(c.field));
        else
            object.insert(QLatin1String(c.field), c.value);
    };
    if (c.group) {
        QJsonObject group = test.value(QLatin1String(c.group)).toObject();
        put(group);
        test.insert(QLatin1String(c.group), group);
    } else {
        put(test);
    }
    const QString why = QString::fromUtf8(c.why);
    EXPECT_EQ(qova::test::Said(FromJson(test)), QStringLiteral("The test cannot be read: ") + why);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pending-tests.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QJsonArray both{ToJson(sample(QStringLiteral("GOOD"), at(1, 8, 0))), test};
        file.write(QJsonDocument(both).toJson());
    }
    PendingTests pending(path);
    const QString problem = pending.load();
    EXPECT_TRUE(problem.endsWith(QStringLiteral("In it, test 2 cannot be read: ") + why)) << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Fields, QueueField,
    ::testing::Values(BadField{"RegistrationMissing", nullptr, "registration", QJsonValue(QJsonValue::Undefined),
                               "its field \"registration\" is missing"},
                      BadField{"CoAsText", "printed", "co", QJsonValue(QStringLiteral("1.23")),
                               "its field \"printed.co\" is not a number"},
                      BadField{"TimeNotATime", nullptr, "takenAt", QJsonValue(QStringLiteral("yesterday")),
                               "its field \"takenAt\" is not a time such as 2026-03-01T09:30:00+01:00"},
                      BadField{"GroupNotAGroup", nullptr, "received", QJsonValue(5),
                               "its field \"received\" is not a group of fields"},
                      BadField{"VerdictANumber", nullptr, "verdict", QJsonValue(1),
                               "its field \"verdict\" is neither text nor null"},
                      BadField{"FlagAsNumber", nullptr, "afr", QJsonValue(0), "its field \"afr\" is not true or false"},
                      BadField{"PageNotLines", nullptr, "pageLines", QJsonValue(QStringLiteral("one line")),
                               "its field \"pageLines\" is not a list of lines"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Failures, AQueueFileOfVersion2LoadsWhole)
{
    ASSERT_TRUE(QFile::copy(dataFile("pending-tests-v2.json"), pendingPath()));
    PendingTests pending(pendingPath());
    EXPECT_EQ(pending.load(), QString());
    EXPECT_EQ(pending.tests(), savedByVersion2(false));
}

TEST_F(Failures, QueueKeepsEveryFieldAcrossARestart)
{
    TestEntry entry = sample(QStringLiteral("Q1"), at(1, 9, 0, -4 * 3600 - 1800));
    entry.verdict = QStringLiteral("pass");
    entry.afr = true;
    entry.kind = kCheckKind;
    entry.measured = 0;
    entry.naturalIdle = {QStringLiteral("fail"), 0, std::nullopt, 990, 810};
    const TestEntry car = carCheck(entry.registration, entry.takenAt);
    entry.vin = car.vin;
    entry.obdVerdict = car.obdVerdict;
    entry.obdLamp = car.obdLamp;
    entry.obdCodes = car.obdCodes;
    entry.obdReadiness = car.obdReadiness;
    entry.warmSource = car.warmSource;
    // speedSource left null: a null text stays null in the file
    {
        PendingTests pending(pendingPath());
        EXPECT_TRUE(qova::test::Ok(pending.add(entry)));
    }
    PendingTests again(pendingPath());
    EXPECT_EQ(again.load(), QString());
    ASSERT_EQ(again.count(), 1);
    EXPECT_EQ(again.tests().front(), entry);
    EXPECT_EQ(IsoTime(again.tests().front().takenAt), QStringLiteral("2026-03-01T09:00:00-04:30"));
}

// --- the History window's list ------------------------------------------------------------

struct ListedCase {
    const char *name;
    const char *kind;
    int measured;
    bool afr;
    const char *verdict; // nullptr for a report
    const char *cells;   // joined with |
};

class Listed : public ::testing::TestWithParam<ListedCase> {};

TEST_P(Listed, ShowsKindVerdictAndOnlyWhatWasMeasured)
{
    const ListedCase &c = GetParam();
    TestEntry e = sample(QStringLiteral("AB12 CDE"), at(2, 10, 41));
    e.fuel = QStringLiteral("LPG   ");
    e.kind = QLatin1String(c.kind);
    e.measured = c.measured;
    e.afr = c.afr;
    if (c.afr)
        e.printed.efficiency = 1470;
    if (c.verdict)
        e.verdict = QLatin1String(c.verdict);
    EXPECT_EQ(ListedCells(e).join(u'|'), QLatin1String(c.cells));
    EXPECT_EQ(ListedCells(e).size(), ListedColumnNames().size());
}

INSTANTIATE_TEST_SUITE_P(
    Tests, Listed,
    ::testing::Values(ListedCase{"Report", "report", kAllMeasured, false, nullptr,
                                 "2026-03-02 10:41|test|AB12 CDE|FORD FIESTA 1.2|LPG|1.23|87|Lambda 1.002|"},
                      ListedCase{"ReportInAfr", "report", kAllMeasured, true, nullptr,
                                 "2026-03-02 10:41|test|AB12 CDE|FORD FIESTA 1.2|LPG|1.23|87|AFR 14.70|"},
                      ListedCase{"FailedCheck", "check", MeasuredCo | MeasuredHc | MeasuredRpm | MeasuredEfficiency,
                                 false, "fail",
                                 "2026-03-02 10:41|check|AB12 CDE|FORD FIESTA 1.2|LPG|1.23|87|Lambda 1.002|fail"},
                      ListedCase{"CheckStoppedBeforeAnyStage", "check", 0, false, "abandoned",
                                 "2026-03-02 10:41|check|AB12 CDE|FORD FIESTA 1.2|LPG||||abandoned"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- locations and texts ---------------------------------------------------------------

struct UrlRow {
    const char *url;
    DatabaseLocation::Kind kind;
    const char *pathOrHost;
    int port;
    const char *user;
    const char *database;
    const char *options;
    const char *shown;
};

class Urls : public ::testing::TestWithParam<UrlRow> {};

TEST_P(Urls, AreRead)
{
    const UrlRow &row = GetParam();
    const DatabaseLocation where = ParseDatabaseUrl(QString::fromUtf8(row.url));
    EXPECT_EQ(where.kind, row.kind) << where.problem.toStdString();
    if (where.kind == DatabaseLocation::Kind::Sqlite) {
        EXPECT_EQ(where.path, QString::fromUtf8(row.pathOrHost));
    }
    if (where.kind == DatabaseLocation::Kind::Invalid) {
        EXPECT_EQ(where.problem, QString::fromUtf8(row.pathOrHost));
        return;
    }
    if (where.kind == DatabaseLocation::Kind::Postgresql) {
        EXPECT_EQ(where.host, QString::fromUtf8(row.pathOrHost));
    }
    EXPECT_EQ(where.port, row.port);
    EXPECT_EQ(where.user, QString::fromUtf8(row.user));
    EXPECT_EQ(where.database, QString::fromUtf8(row.database));
    EXPECT_EQ(where.options, QString::fromUtf8(row.options));
    EXPECT_EQ(where.shown, QString::fromUtf8(row.shown));
    if (QString::fromUtf8(row.url).contains(QLatin1String("hunter2"))) {
        EXPECT_EQ(where.password, QStringLiteral("hunter2"));
    }
}

using K = DatabaseLocation::Kind;
INSTANTIATE_TEST_SUITE_P(
    All, Urls,
    ::testing::Values(
        UrlRow{"sqlite:///var/lib/qova/history.db", K::Sqlite, "/var/lib/qova/history.db", -1, "", "", "",
               "sqlite:///var/lib/qova/history.db"},
        UrlRow{"sqlite:///tmp/a%20b/../h.db", K::Sqlite, "/tmp/h.db", -1, "", "", "", "sqlite:///tmp/h.db"},
        UrlRow{"postgresql://bay1:secret@db.workshop:6543/qova", K::Postgresql, "db.workshop", 6543, "bay1", "qova",
               "connect_timeout=3", "postgresql://bay1@db.workshop:6543/qova"},
        UrlRow{"postgres://bay2@/qova?host=/run/postgresql&sslmode=disable", K::Postgresql, "/run/postgresql", -1,
               "bay2", "qova", "sslmode='disable';connect_timeout=3",
               "postgres://bay2@/qova?host=/run/postgresql&sslmode=disable"},
        // A Windows socket folder is no host: the message names it where the URL did.
        UrlRow{"postgresql://bay2@/qova?host=C:/pg%20sockets", K::Postgresql, "C:/pg sockets", -1, "bay2", "qova",
               "connect_timeout=3", "postgresql://bay2@/qova?host=C:/pg sockets"},
        UrlRow{"postgresql://127.0.0.1/qova?connect_timeout=2", K::Postgresql, "127.0.0.1", -1, "", "qova",
               "connect_timeout=2", "postgresql://127.0.0.1/qova?connect_timeout=2"},
        // A password in the query is the server's password, never shown.
        UrlRow{"postgresql://bay3@h/qova?password=hunter2&sslmode=require", K::Postgresql, "h", -1, "bay3", "qova",
               "sslmode='require';connect_timeout=3", "postgresql://bay3@h/qova?sslmode=require"},
        // Longer, or "wait forever", would hold the program's end and a save's answer.
        UrlRow{"postgresql://h/qova?connect_timeout=30&sslmode=require", K::Postgresql, "h", -1, "", "qova",
               "sslmode='require';connect_timeout=3", "postgresql://h/qova?connect_timeout=30&sslmode=require"},
        UrlRow{"postgresql://h/qova?connect_timeout=0", K::Postgresql, "h", -1, "", "qova", "connect_timeout=3",
               "postgresql://h/qova?connect_timeout=0"},
        UrlRow{"sqlite://history.db", K::Invalid,
               "an SQLite URL needs an absolute path, as in sqlite:///home/me/history.db", -1, "", "", "", ""},
        UrlRow{"postgresql://host:5432/", K::Invalid, "it names no database, as in postgresql://user@host:5432/qova",
               -1, "", "", "", ""},
        UrlRow{"mysql://host/db", K::Invalid, "it is neither sqlite:///path nor postgresql://user@host:port/dbname", -1,
               "", "", "", ""},
        // A value is one value, whatever blanks, "key=", quotes or backslashes it holds.
        UrlRow{"postgresql://h/qova?application_name=bay1%20host%3D127.0.0.1", K::Postgresql, "h", -1, "", "qova",
               "application_name='bay1 host=127.0.0.1';connect_timeout=3",
               "postgresql://h/qova?application_name=bay1 host%3D127.0.0.1"},
        UrlRow{"postgresql://h/qova?application_name=it's%5C'%20x", K::Postgresql, "h", -1, "", "qova",
               "application_name='it\\'s\\\\\\' x';connect_timeout=3",
               "postgresql://h/qova?application_name=it's%5C' x"},
        // The message names where the connection goes, not the URL's first host.
        UrlRow{"postgresql://a@shown:1/qova?host=real&port=2&user=b", K::Postgresql, "real", 2, "b", "qova",
               "connect_timeout=3", "postgresql://b@real:2/qova"},
        UrlRow{"postgresql://shown/qova?host=/run/postgresql", K::Postgresql, "/run/postgresql", -1, "", "qova",
               "connect_timeout=3", "postgresql:/qova?host=/run/postgresql"},
        // What would take the connection elsewhere, or is unknown, is refused by name.
        UrlRow{"postgresql://h/qova?hostaddr=10.0.0.9", K::Invalid,
               "the parameter \"hostaddr\" is not one the program passes on to the server (it takes host, port, user, "
               "password, application_name, sslmode, sslrootcert, sslcert, sslkey, sslcrl, channel_binding, "
               "gssencmode, target_session_attrs, keepalives, keepalives_idle, keepalives_interval, "
               "keepalives_count, tcp_user_timeout, connect_timeout)",
               -1, "", "", "", ""},
        UrlRow{"postgresql://h/qova?port=5432%20host%3Dx", K::Invalid,
               "its port \"5432 host=x\" is not a number from 1 to 65535", -1, "", "", "", ""},
        UrlRow{"postgresql://h/qova?sslmode=require%3Bhost%3Dx", K::Invalid,
               "the value of sslmode holds a ';', which cannot be passed on", -1, "", "", "", ""}));

TEST(Urls, APasswordIsNeverInTheShownLocation)
{
    for (const char *url : {"postgresql://u:hunter2@h/qova?hostaddr=1", "postgresql://u@h/?password=hunter2",
                            "postgresql://u:hunter2@h/qova", "postgresql://u@h/qova?password=hunter2&port=x"}) {
        const DatabaseLocation where = ParseDatabaseUrl(QString::fromUtf8(url));
        EXPECT_FALSE(where.shown.contains(QLatin1String("hunter2"))) << url;
        EXPECT_FALSE(where.shown.isEmpty()) << url;
        HistoryDatabase db;
        if (where.kind == K::Invalid) {
            const Done opened = db.open(QString::fromUtf8(url));
            ASSERT_FALSE(opened.ok());
            EXPECT_FALSE(opened.problem().text().contains(QLatin1String("hunter2")))
                << opened.problem().text().toStdString();
        }
    }
}

struct ApplicationName {
    const char *inUrl; // percent-encoded
    const char *seen;  // by the server
};

class ConnectionValues : public ::testing::TestWithParam<ApplicationName> {};

// The server itself tells what it got: one application name, and a connection to the URL's
// own server (the test server listens on a socket only, so a host slipped in by a value
// would fail to connect).
TEST_P(ConnectionValues, ReachTheServerAsOneValue)
{
    QString url;
    NEW_CASE_DATABASE_OR_END(url);
    HistoryDatabase db;
    const QString query = url.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?");
    ASSERT_TRUE(qova::test::Ok(
        db.open(url + query + QStringLiteral("application_name=") + QString::fromUtf8(GetParam().inUrl))));
    QSqlQuery q(db.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT current_setting('application_name')")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QString::fromUtf8(GetParam().seen));
}

INSTANTIATE_TEST_SUITE_P(Quoted, ConnectionValues,
                         ::testing::Values(ApplicationName{"bay1%20host%3D127.0.0.1", "bay1 host=127.0.0.1"},
                                           ApplicationName{"it's", "it's"},
                                           ApplicationName{"a%5C'%20port%3D1", "a\\' port=1"},
                                           ApplicationName{"x'%20host%3D'127.0.0.1", "x' host='127.0.0.1"}));

TEST(Locations, EnvironmentOverridesTheSettings)
{
    qputenv("QOVA_DATABASE", "  sqlite:///elsewhere/h.db ");
    EXPECT_EQ(EffectiveDatabaseUrl(QStringLiteral("postgresql://h/db")), QStringLiteral("sqlite:///elsewhere/h.db"));
    qunsetenv("QOVA_DATABASE");
    EXPECT_EQ(EffectiveDatabaseUrl(QStringLiteral(" postgresql://h/db")), QStringLiteral("postgresql://h/db"));
    // The user's own data folder: /home/… here, C:/Users/… on Windows.
    const DatabaseLocation byDefault = ParseDatabaseUrl(EffectiveDatabaseUrl({}));
    EXPECT_EQ(byDefault.kind, DatabaseLocation::Kind::Sqlite) << byDefault.problem.toStdString();
    EXPECT_TRUE(byDefault.path.endsWith(QStringLiteral("/history.db"))) << byDefault.path.toStdString();
}

TEST(Registrations, AreNormalised)
{
    const std::vector<std::pair<QString, QString>> rows = {
        {"ab12 cde", "AB12CDE"}, {" AB12\tCDE ", "AB12CDE"}, {"", ""}, {"   ", ""}, {"ü-1", "Ü-1"}};
    for (const auto &[typed, key] : rows)
        EXPECT_EQ(NormalisedRegistration(typed), key) << typed.toStdString();
}

TEST(Times, CarryTheirOffset)
{
    const std::vector<std::pair<QDateTime, QString>> rows = {
        {at(1, 9, 30, 0), "2026-03-01T09:30:00+00:00"},
        {at(1, 9, 30, 3600), "2026-03-01T09:30:00+01:00"},
        {at(1, 9, 30, -(9 * 3600 + 1800)), "2026-03-01T09:30:00-09:30"},
    };
    for (const auto &[time, text] : rows) {
        EXPECT_EQ(IsoTime(time), text);
        EXPECT_EQ(IsoTime(FromIsoTime(text)), text);
        EXPECT_EQ(FromIsoTime(text), time);
    }
    EXPECT_FALSE(FromIsoTime(QStringLiteral("2026-03-01 09:30")).isValid());
}

// --- CSV -------------------------------------------------------------------------------

QByteArray csvOf(const std::function<void(CsvWriter &)> &write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        CsvWriter csv(buffer);
        write(csv);
        EXPECT_TRUE(qova::test::Ok(csv.finish()));
    }
    return buffer.data();
}

struct Field {
    QString text;
    QByteArray csv;
};

class CsvField : public ::testing::TestWithParam<Field> {};

// Both ways in, a QString and the UTF-8 a database hands over, give the same bytes.
TEST_P(CsvField, IsQuotedOnlyWhereNeeded)
{
    const Field &f = GetParam();
    const QByteArray utf8 = f.text.toUtf8();
    EXPECT_EQ(csvOf([&](CsvWriter &csv) { csv.text(f.text); }), QByteArray("\xEF\xBB\xBF") + f.csv);
    EXPECT_EQ(csvOf([&](CsvWriter &csv) { csv.utf8(utf8); }), QByteArray("\xEF\xBB\xBF") + f.csv);
    // Between other fields, so a quote moved into place lands after the separator.
    EXPECT_EQ(csvOf([&](CsvWriter &csv) {
                  csv.number(1);
                  csv.utf8(utf8);
                  csv.text(f.text);
                  csv.endRow();
              }),
              QByteArray("\xEF\xBB\xBF"
                         "1,") +
                  f.csv + ',' + f.csv + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Csv, CsvField,
    ::testing::Values(Field{"plain", "plain"}, Field{"a,b", "\"a,b\""}, Field{"say \"hi\"", "\"say \"\"hi\"\"\""},
                      Field{"\"", "\"\"\"\""}, Field{"two\r\nlines", "\"two\r\nlines\""},
                      Field{"lf\nonly", "\"lf\nonly\""}, Field{" spaced ", " spaced "},
                      Field{"OIL \u00B0C", "OIL \xC2\xB0"
                                           "C"},
                      Field{"caf\u00E9, \"x\"", "\"caf\xC3\xA9, \"\"x\"\"\""},
                      // Beyond the BMP: a surrogate pair is one character, also in a quoted field.
                      Field{"\U0001F697,1", "\"\xF0\x9F\x9A\x97,1\""}, Field{"", ""},
                      // What a spreadsheet would run as a formula stays text.
                      Field{"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
                      Field{"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"}, Field{"+44 7700", "'+44 7700"},
                      Field{"-1+1", "'-1+1"}, Field{"@SUM(A1)", "'@SUM(A1)"}, Field{"\tTAB", "'\tTAB"},
                      Field{"\r=1", "\"'\r=1\""}, Field{"=a,b", "\"'=a,b\""}, Field{"=caf\u00E9", "'=caf\xC3\xA9"},
                      Field{"a=b-c", "a=b-c"}, Field{"'=x", "'=x"}));

// The car's texts come from the car and the operator: in the export each is text a
// spreadsheet never runs, and a test without them leaves their cells empty.
struct CarCell {
    const char *name;
    Column column;
    QString text;    // null: not kept
    QByteArray cell; // as the export writes it
};

class CarCsvCells : public ::testing::TestWithParam<CarCell> {};

TEST_P(CarCsvCells, AreSafeForASpreadsheet)
{
    const CarCell &c = GetParam();
    TestEntry e = carCheck(QStringLiteral("AB12 CDE"), at(1, 9, 0));
    // The car's columns end the row: each but the one of the case a plain "x".
    QByteArray tail;
    for (int i = static_cast<int>(Column::Vin); i < kColumnCount; ++i) {
        const auto column = static_cast<Column>(i);
        StoredColumnOf(column).set(e, column == c.column ? c.text : QStringLiteral("x"));
        tail += ',' + (column == c.column ? c.cell : QByteArray("x"));
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        CsvWriter csv(buffer, false);
        WriteTestCsvRow(csv, e);
        ASSERT_TRUE(qova::test::Ok(csv.finish()));
    }
    EXPECT_TRUE(buffer.data().endsWith(tail + "\r\n")) << buffer.data().toStdString();
    EXPECT_TRUE(ResultColumnNames().join(u',').endsWith(QString::fromLatin1(kCarHeader)));
}

INSTANTIATE_TEST_SUITE_P(
    Csv, CarCsvCells,
    ::testing::Values(CarCell{"VinAsAFormula", Column::Vin, QStringLiteral("=HYPERLINK(1)"), "'=HYPERLINK(1)"},
                      CarCell{"CodeAsAFormula", Column::ObdCodes, QStringLiteral("@SUM(A1)"), "'@SUM(A1)"},
                      CarCell{"LampWithQuotes", Column::ObdLamp, QStringLiteral("unknown: \"NO DATA\""),
                              "\"unknown: \"\"NO DATA\"\"\""},
                      CarCell{"ReadinessPlain", Column::ObdReadiness, QStringLiteral("Misfire: complete"),
                              "Misfire: complete"},
                      CarCell{"SourceMinus", Column::WarmSource, QStringLiteral("-40"), "'-40"},
                      CarCell{"NoVin", Column::Vin, QString(), ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Csv, NumbersUseADecimalPointAndRowsEndWithCrLf)
{
    EXPECT_EQ(csvOf([](CsvWriter &csv) {
                  csv.fixed(123, 2);
                  csv.fixed(5, 2);
                  csv.fixed(-5, 1);
                  csv.fixed(0, 3);
                  csv.fixed(9999, 3);
                  csv.fixed(1470, 2);
                  csv.number(-32768);
                  csv.empty();
                  csv.number(0);
                  csv.endRow();
                  csv.text(QStringLiteral("x"));
                  csv.endRow();
              }),
              QByteArray("\xEF\xBB\xBF"
                         "1.23,0.05,-0.5,0.000,9.999,14.70,-32768,,0\r\nx\r\n"));
}

TEST(Csv, AFailedWriteIsReported)
{
    QTemporaryDir dir;
    QFile readOnly(dir.filePath(QStringLiteral("tests.csv")));
    ASSERT_TRUE(readOnly.open(QIODevice::WriteOnly));
    readOnly.close();
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    CsvWriter csv(readOnly);
    csv.text(QStringLiteral("x"));
    csv.endRow();
    const Done finished = csv.finish();
    ASSERT_FALSE(finished.ok());
    EXPECT_FALSE(finished.problem().text().isEmpty());
}

TEST_P(Store, ExportWritesTheListedTests)
{
    REQUIRE_DATABASE();
    HistoryDatabase db;
    ASSERT_TRUE(qova::test::Ok(db.open(url)));
    TestEntry first = sample(QStringLiteral("AB12 CDE"), at(1, 9, 0));
    TestEntry second = sample(QStringLiteral("ab12cde"), at(2, 9, 0), 7);
    second.afr = true;
    second.printed.efficiency = 1470;
    second.verdict = QStringLiteral("pass");
    TestEntry other = sample(QStringLiteral("OTHER"), at(3, 9, 0));
    ASSERT_TRUE(qova::test::Ok(db.save(first)));
    ASSERT_TRUE(qova::test::Ok(db.save(second)));
    ASSERT_TRUE(qova::test::Ok(db.save(other)));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const Result<qint64> exported = ExportTestsCsv(db, QStringLiteral("AB12CDE"), buffer);
    ASSERT_TRUE(qova::test::Ok(exported));
    EXPECT_EQ(exported.value(), 2);
    const QByteArray want =
        QByteArray("\xEF\xBB\xBF") +
        "id,kind,taken_at,registration,vehicle,company_header,fuel,co_pct,co2_pct,hc_ppm,o2_pct,nox_ppm,rpm,"
        "oil_temp_c,lambda,afr,oil_temp_unit,efficiency_unit,verdict," +
        kStageHeader + "," + kCarHeader + "\r\n" + QByteArray::number(second.id) +
        ",report,2026-03-02T09:00:00+01:00,ab12cde,FORD FIESTA 1.2,\"BAY 1 MOTORS, \"\"QUALITY\"\"\",PETROL,0.07,"
        "14.8,87,0.45,12,820,90.5,,14.70,C,afr,pass,,,,,,,,,," +
        kNoCar + "\r\n" + QByteArray::number(first.id) +
        ",report,2026-03-01T09:00:00+01:00,AB12 CDE,FORD FIESTA 1.2,\"BAY 1 MOTORS, \"\"QUALITY\"\"\",PETROL,1.23,"
        "14.8,87,0.45,12,820,90.5,1.002,,C,lambda,,,,,,,,,,," +
        kNoCar + "\r\n";
    EXPECT_EQ(buffer.data(), want);
}

// What other programs and other versions may leave in the file: every kind of text the
// CSV must quote or convert, and bytes that are not UTF-8.
TEST(ExportPaths, ReadingThroughSqliteGivesTheBytesOfQtSql)
{
    QTemporaryDir dir;
    const QString url = QStringLiteral("sqlite://") + dir.filePath(QStringLiteral("history.db"));
    HistoryDatabase direct;
    ASSERT_TRUE(qova::test::Ok(direct.open(url)));
    const QStringList texts = {
        "FORD",       "a,b",          "say \"hi\"", "two\r\nlines",   "OIL \u00B0C", "", " sp ", "caf\u00E9, \"x\"",
        "\U0001F697", "\U0001F697,q", "LPG   ",     "\u00A0LPG\u2003"};
    std::vector<TestEntry> entries;
    for (int n = 0; n < 300; ++n) {
        TestEntry e = sample(texts[n % texts.size()], at(1 + n % 20, n % 24, n % 60, (n % 7 - 3) * 1800), n - 150);
        e.vehicle = texts[(n / 3) % texts.size()];
        e.companyHeader = texts[(n / 5) % texts.size()];
        e.fuel = texts[(n / 7) % texts.size()];
        e.printed = {n - 150, -n % 13, 87 + n, 45, n * 37 % 4001, 820, -905 + n, 1002 + n};
        e.afr = n % 3 == 0;
        e.fahrenheit = n % 5 == 0;
        if (n % 4 == 1)
            e.verdict = texts[(n / 11) % texts.size()];
        if (n % 4 == 2)
            e.verdict = QStringLiteral("");
        if (n % 6 == 0) {
            e.measured = n % 256;
            e.fastIdle = {texts[(n / 13) % texts.size()], n, std::nullopt, 1000 + n, 2700};
            e.naturalIdle = {QStringLiteral("pass"), std::nullopt, n, 990, std::nullopt};
        }
        entries.push_back(e);
    }
    ASSERT_TRUE(qova::test::Ok(direct.saveAll(entries)));
    QSqlQuery q(direct.connection());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "UPDATE tests SET registration = CAST(X'41C3FF28E282' AS TEXT), vehicle = CAST(X'C080' AS TEXT), "
        "verdict = CAST(X'EDA080' AS TEXT) WHERE id % 50 = 0")))
        << q.lastError().text().toStdString();
    EXPECT_EQ(q.numRowsAffected(), 6);

    HistoryDatabase::Options throughQt;
    throughQt.directResults = false;
    HistoryDatabase qt;
    ASSERT_TRUE(qova::test::Ok(qt.open(url, throughQt)));
#if QOVA_EXPECT_DIRECT_SQLITE
    ASSERT_TRUE(direct.readsResultsDirectly());
#else
    if (!direct.readsResultsDirectly())
        GTEST_SKIP() << "built for a Qt SQLite driver with its own copy of SQLite: one path only";
#endif
    EXPECT_FALSE(qt.readsResultsDirectly());
    for (const QString &registration : {QString(), QStringLiteral("a,b"), QStringLiteral("LPG")}) {
        QBuffer a, b;
        a.open(QIODevice::WriteOnly);
        b.open(QIODevice::WriteOnly);
        const Result<qint64> rows = ExportTestsCsv(direct, registration, a);
        ASSERT_TRUE(qova::test::Ok(rows));
        EXPECT_GT(rows.value(), 0);
        const Result<qint64> again = ExportTestsCsv(qt, registration, b);
        ASSERT_TRUE(qova::test::Ok(again));
        EXPECT_EQ(again.value(), rows.value());
        EXPECT_EQ(a.data(), b.data()) << registration.toStdString();
    }
}

// One of the two workstations of TwoProcessesSavingAtOnceLoseNothing: saves `count` tests
// and prints their ids.
int saveWorker(const QString &url, int count, const QString &bay)
{
    HistoryDatabase db;
    if (const Done opened = db.open(url); !opened.ok()) {
        fprintf(stderr, "%s\n", qPrintable(opened.problem().text()));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        TestEntry e = sample(bay, QDateTime::currentDateTime(), i);
        if (const Done saved = db.save(e); !saved.ok()) {
            fprintf(stderr, "%s\n", qPrintable(saved.problem().text()));
            return 1;
        }
        printf("%lld\n", static_cast<long long>(e.id));
    }
    return 0;
}

} // namespace

int DurabilityHelper(int argc, char **argv);
int EndHelper(int code);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const int helped = DurabilityHelper(argc, argv); helped >= 0)
        return EndHelper(helped);
    gSelf = QCoreApplication::applicationFilePath();
    if (argc == 5 && QByteArray(argv[1]) == "--save-worker")
        return EndHelper(
            saveWorker(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QString::fromLocal8Bit(argv[4])));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    qova::test::StopSharedPgCluster();
    return result;
}
