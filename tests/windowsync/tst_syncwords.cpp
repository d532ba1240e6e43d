// Every message the window's sync can show is Chinese: each status, each problem the sync reports
// and each reason a to-do stays on the server goes through syncwords, and what comes out names
// only addresses, hosts, files and numbers. The system's own words stay in the details.
#include "davclient.h"
#include "englishwords.h"
#include "problemwords.h"
#include "syncwords.h"
#include "windowsync.h"

#include <QNetworkReply>
#include <QTest>

namespace {

using Kind = SyncProblem::Kind;
using Step = SyncProblem::Step;

const QUrl Calendar(QStringLiteral("http://127.0.0.1:5232/alice/things/"));
const QDate Day(2013, 5, 17);

SyncProblem problem(Kind kind, Step step = Step::None)
{
    SyncProblem p(kind, step);
    p.url = Calendar;
    p.other = QUrl(QStringLiteral("https://other.example.org/cal/"));
    p.status = 403;
    p.networkError = QNetworkReply::ConnectionRefusedError;
    p.count = 7;
    p.thing = ThingKey{Day, 2};
    p.names = QStringList{QStringLiteral("https://dav.example.org/a/"), QStringLiteral("https://dav.example.org/b/")};
    p.detail = QStringLiteral("日程文件被另一个文件替换了");
    p.systemWords = QStringLiteral("Connection refused");
    return p;
}

SyncReport failed(SyncReport::Status status, const SyncProblem &p)
{
    SyncReport report;
    report.status = status;
    report.failure = QStringLiteral("cannot list the changes: 127.0.0.1: Connection refused");
    report.problem = p;
    report.collection = Calendar;
    report.deletions = 12;
    return report;
}

} // namespace

class tst_SyncWords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }

    // The check itself: the issue's own examples are caught, data is not.
    void englishWordsAreFound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("the library's detail") << "没有日期的待办（it has no due or start date）"
                                              << QStringList{"it", "has", "no", "due", "or", "start", "date"};
        QTest::newRow("a refusal") << "（127.0.0.1 refused the name or the password）"
                                   << QStringList{"refused", "the", "name", "or", "the", "password"};
        QTest::newRow("addresses, files, code points") << "http://127.0.0.1:5232/a/ 与 dav.example.org、/tmp/x.dat、😀（U+1F600）、GBK"
                                                        << QStringList{};
    }
    void englishWordsAreFound()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(englishWords(text), words);
    }

    void messagesHaveNoEnglishWord_data()
    {
        QTest::addColumn<QString>("text");
        using S = SyncReport::Status;
        const std::pair<Kind, S> kinds[] = {
            {Kind::Stopped, S::ServerFailed},         {Kind::NotAnAddress, S::Setup},
            {Kind::NameInAddress, S::Setup},          {Kind::NotHttp, S::Setup},
            {Kind::PlainHttp, S::Setup},              {Kind::NoAnswer, S::ServerFailed},
            {Kind::TimedOut, S::ServerFailed},        {Kind::TooLarge, S::ServerFailed},
            {Kind::Certificate, S::ServerFailed},     {Kind::LoginRefused, S::ServerFailed},
            {Kind::Status, S::ServerFailed},          {Kind::Moved, S::ServerFailed},
            {Kind::UnreadableAnswer, S::ServerFailed}, {Kind::CutShort, S::ServerFailed},
            {Kind::NotForTodos, S::Setup},            {Kind::NoCalendar, S::Setup},
            {Kind::NoCalendarHome, S::ServerFailed},  {Kind::SeveralCalendars, S::Setup},
            {Kind::ServerKeptChanging, S::ServerFailed}, {Kind::BookKeptChanging, S::LocalFailed},
            {Kind::TooManyDeletions, S::TooManyDeletions}, {Kind::BookNotWhole, S::LocalFailed},
            {Kind::DayFileNotWritten, S::LocalFailed}, {Kind::StateUnusable, S::StateFailed},
        };
        for (const auto &[kind, status] : kinds) {
            const QByteArray name = "failure " + QByteArray::number(int(kind));
            QTest::newRow(name) << syncwords::failure(failed(status, problem(kind)), false);
            QTest::newRow(name + " alone") << problemwords::describe(problem(kind));
        }
        for (Step step : {Step::ReadCollection, Step::ReadPrincipal, Step::ListCalendars, Step::MakeCalendar,
                          Step::ListChanges, Step::FetchTodos, Step::SendThing, Step::DeleteThing})
            QTest::newRow(("step " + QByteArray::number(int(step))).constData())
                << syncwords::failure(failed(S::ServerFailed, problem(Kind::Status, step)), false);
        for (int error : {QNetworkReply::ConnectionRefusedError, QNetworkReply::RemoteHostClosedError,
                          QNetworkReply::HostNotFoundError, QNetworkReply::SslHandshakeFailedError,
                          QNetworkReply::TemporaryNetworkFailureError, QNetworkReply::ProxyNotFoundError,
                          QNetworkReply::UnknownNetworkError})
            QTest::newRow(("network error " + QByteArray::number(error)).constData())
                << problemwords::noAnswer(error, QStringLiteral("127.0.0.1"));
        SyncReport elsewhere = failed(S::Setup, problem(Kind::OtherServer));
        elsewhere.otherServer = QUrl(QStringLiteral("https://other.example.org/cal/"));
        QTest::newRow("another server") << syncwords::failure(elsewhere, false);
        QTest::newRow("login refused") << syncwords::failure(failed(S::ServerFailed, problem(Kind::LoginRefused)), true);

        using Reason = syncplanner::LeftReason::Kind;
        std::vector<syncplanner::LeftOnServer> left;
        for (Reason reason : {Reason::Unreadable, Reason::Repeating, Reason::NoGbkForm, Reason::TooLong,
                              Reason::LineBreak, Reason::NoDate, Reason::DayFull})
            left.push_back({QStringLiteral("/alice/things/x.ics"), QStringLiteral("x@example.org"), QStringLiteral("买牛奶"),
                            QStringLiteral("it has no due or start date"), std::nullopt,
                            {reason, Day, QStringLiteral("😀"), 200}});
        QTest::newRow("left on the server") << syncwords::leftOnServer(left);

        for (bool noKeychain : {false, true}) {
            for (bool refused : {false, true})
                QTest::newRow(QStringLiteral("password question, no keychain %1, refused %2").arg(noKeychain).arg(refused).toLatin1())
                    << syncwords::passwordQuestion(Calendar, QStringLiteral("小明"), {noKeychain, refused});
        }
        for (const char *address : {"ftp://127.0.0.1/", "http://alice:secret@127.0.0.1/", "http://dav.example.org/", "http:///cal/"})
            QTest::newRow(address) << syncwords::addressRefused(QUrl(QString::fromLatin1(address)));
        QTest::newRow("mass deletion") << syncwords::massDeletion(failed(S::TooManyDeletions, problem(Kind::TooManyDeletions)));
        QTest::newRow("other server") << syncwords::otherServerQuestion(Calendar, QUrl(QStringLiteral("https://other.example.org/")));
        QTest::newRow("conflicts") << syncwords::conflictsAbout(Calendar);
        QTest::newRow("settings not saved") << syncwords::settingsNotSaved(QStringLiteral("/home/alice/.local/state/Tallyleaf/sync-1.sqlite"));
        QTest::newRow("state not moved") << syncwords::stateNotMoved(QStringLiteral("/home/alice/.local/state/Tallyleaf/sync-1.sqlite"));
        QTest::newRow("progress") << syncwords::progress(1234, 5000);
        QTest::newRow("cut short at close") << syncwords::cutShortAtClose();
        for (auto status : {S::InStep, S::Conflicts, S::ServerFailed})
            QTest::newRow(("last sync " + QByteArray::number(int(status))).constData())
                << syncwords::lastSync(failed(status, {}), QDateTime(Day, QTime(10, 42)));
    }
    void messagesHaveNoEnglishWord()
    {
        QFETCH(QString, text);
        QVERIFY(!text.isEmpty());
        QVERIFY2(englishWords(text).isEmpty(), qPrintable(text));
    }

    // The system's words are for whoever looks them up: in the details, never in the message.
    void systemWordsStayInTheDetails()
    {
        const SyncReport report = failed(SyncReport::Status::ServerFailed, problem(Kind::NoAnswer, Step::ListChanges));
        QCOMPARE(syncwords::failure(report, false),
                 QStringLiteral("无法与日历服务器同步：服务器连接不上、拒绝了请求或回答有误。程序会定时再试。\n\n"
                                "（列出服务器上的改动时：127.0.0.1 拒绝了连接）"));
        QVERIFY(syncwords::failureDetails(report, false).endsWith(QStringLiteral("系统的说明：Connection refused")));
    }
};

QTEST_GUILESS_MAIN(tst_SyncWords)
#include "tst_syncwords.moc"
