// The channel page's list rules and what Save leaves in tv.dat, on real files.
#include <gtest/gtest.h>

#include <QFile>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "catalogue/rules/channel_list.h"
#include "catalogue/rules/channel_order.h"
#include "fixtures/file_bytes.h"
#include "options/rules/subscription_editor.h"
#include "player/rules/main_list.h"
#include "subscriptions/tv_dat.h"

namespace {

ChannelList catalogue(const QStringList& names) {
    ChannelList list;
    list.assign(names);
    return list;
}

// The rows of the named entries (the first not yet taken for each name).
std::vector<int> rowsOf(const ChannelNameModel& model, const QStringList& names) {
    std::vector<int> rows;
    for (const QString& name : names) {
        for (int row = 0; row < model.size(); ++row) {
            if (model.at(row) == name && std::find(rows.begin(), rows.end(), row) == rows.end()) {
                rows.push_back(row);
                break;
            }
        }
    }
    return rows;
}

// What the main window lists after a save: the file read back against the
// catalogue by the main list's own rule, in the list's order.
QStringList mainListAfter(const QString& path, const ChannelList& names) {
    QStringList shown =
        mainListEntries(names, readChannelSelection(path, names.boundForSubscriptions()));
    sortChannelNames(shown);
    return shown;
}

struct Step {
    enum Kind { MoveRight, MoveLeft, AddAll, RemoveAll } kind;
    QStringList selected;  // for the single moves: the names selected in the source list
};

struct SaveCase {
    const char* name;
    std::optional<QStringList> catalogue;  // nullopt: never loaded
    std::optional<QByteArray> fileBefore;  // nullopt: no tv.dat
    std::vector<Step> steps;
    QStringList left;   // after the steps
    QStringList right;  // after the steps
    QByteArray fileAfter;
    QStringList mainList;
    std::optional<QStringList> catalogueAtSave = std::nullopt;  // a sync in between changed it
};

// Names chosen so that pinyin order differs from index order:
// 天津 (tian) 1, 北京 (bei) 2, 上海 (shang) 3, 广州 (guang) 4.
const QStringList kCities{"台标", "天津", "北京", "上海", "广州"};
const QStringList kLetters{"-", "A", "B", "C", "D", "E"};
// 甲 (jia) 1, 乙 (yi) 2, 丙 (bing) 3, 丁 (ding) 4, 戊 (wu) 5 = U: the window
// offers all five, as 丙 丁 甲 戊 乙.
const QStringList kStems{"台标", "甲", "乙", "丙", "丁", "戊"};
const QByteArray kBingDing("-1 \r\n 3 \r\n 4 \r\n");
const QByteArray kEvery(" 0 \r\n");
const QByteArray kUntouched("-1 \r\n 3 \r\n");

const SaveCase kSaveCases[] = {
    {"SavedAtOnceWithEveryChannel",
     kCities,
     std::nullopt,
     {},
     {"北京", "广州", "上海", "天津"},
     {"北京", "广州", "上海", "天津"},
     kEvery,
     {"北京", "广州", "上海", "天津"}},
    {"NothingOfferedClosesWithoutWriting",
     QStringList{"-"},
     kUntouched,
     {},
     {},
     {},
     kUntouched,
     {}},
    // U = 1: the one channel is offered, and a file naming none keeps none.
    {"TheOnlyChannelIsOffered", QStringList{"-", "A"}, kUntouched, {}, {"A"}, {}, "-1 \r\n", {}},
    {"NoCatalogueListsNothingAndWritesNothing",
     std::nullopt,
     kUntouched,
     {},
     {},
     {},
     kUntouched,
     {}},
    {"AddAllThenSaveWritesEveryChannel",
     kCities,
     QByteArray("-1 \r\n 2 \r\n"),
     {{Step::AddAll, {}}},
     {},
     {"北京", "广州", "上海", "天津"},
     kEvery,
     {"北京", "广州", "上海", "天津"}},
    {"RemoveAllThenSaveWritesAnEmptySet",
     kCities,
     QByteArray("-1 \r\n 2 \r\n 4 \r\n"),
     {{Step::RemoveAll, {}}},
     {"北京", "广州", "上海", "天津"},
     {},
     "-1 \r\n",
     {}},
    // Equal lengths and equal first names are not every channel: 乙 was
    // never chosen and stays out of the main list.
    {"EqualLengthsAndFirstNamesAreNotEveryChannel",
     kStems,
     QByteArray("-1 \r\n 3 \r\n 4 \r\n 5 \r\n"),
     {{Step::MoveRight, {"甲"}}},
     {"丙", "丁", "戊", "乙"},
     {"丙", "丁", "甲", "戊"},
     "-1 \r\n 3 \r\n 4 \r\n 1 \r\n 5 \r\n",
     {"丙", "丁", "甲", "戊"}},
    {"EveryOfferedChannelOnTheRightIsEveryChannel",
     kStems,
     QByteArray("-1 \r\n 1 \r\n 2 \r\n 3 \r\n 5 \r\n"),
     {{Step::MoveRight, {"丁"}}},
     {"丙", "甲", "戊", "乙"},
     {"丙", "丁", "甲", "戊", "乙"},
     kEvery,
     {"丙", "丁", "甲", "戊", "乙"}},
    {"ChannelTheRightListHoldsIsListedOnce",
     kStems,
     kBingDing,
     {{Step::MoveRight, {"丙"}}},
     {"丁", "甲", "戊", "乙"},
     {"丙", "丁"},
     kBingDing,
     {"丙", "丁"}},
    {"ChannelTheLeftListShowsIsListedOnce",
     kStems,
     kBingDing,
     {{Step::MoveLeft, {"丙"}}},
     {"丙", "丁", "甲", "戊", "乙"},
     {"丁"},
     "-1 \r\n 4 \r\n",
     {"丁"}},
    {"AddAllAfterAMoveKeepsTheMovedChannel",
     kStems,
     kBingDing,
     {{Step::MoveRight, {"甲"}}, {Step::AddAll, {}}},
     {},
     {"丙", "丁", "甲", "戊", "乙"},
     kEvery,
     {"丙", "丁", "甲", "戊", "乙"}},
    // The last channel (U) is offered like the others: it goes right with ">>"
    // and is saved there.
    {"AddAllTakesTheLastChannelToo",
     kStems,
     QByteArray("-1 \r\n 5 \r\n"),
     {{Step::AddAll, {}}, {Step::MoveLeft, {"丁"}}},
     {"丁"},
     {"丙", "甲", "戊", "乙"},
     "-1 \r\n 3 \r\n 1 \r\n 5 \r\n 2 \r\n",
     {"丙", "甲", "戊", "乙"}},
    {"FileNamingAChannelTwiceShowsItOnce",
     kStems,
     QByteArray("-1 \r\n 4 \r\n 3 \r\n 4 \r\n"),
     {},
     {"丙", "丁", "甲", "戊", "乙"},
     {"丙", "丁"},
     kBingDing,
     {"丙", "丁"}},
    // Two channels of one name are one channel on the right.
    {"TwoChannelsOfOneNameAreOneOnTheRight",
     QStringList{"台标", "甲", "乙", "甲", "丙"},
     std::nullopt,
     {{Step::MoveLeft, {"甲"}}, {Step::MoveRight, {"甲", "甲"}}},
     {"丙", "乙"},
     {"丙", "甲", "乙"},
     kEvery,
     {"丙", "甲", "甲", "乙"}},
    {"SeveralSelectedMoveTogether",
     kLetters,
     QByteArray("-1 \r\n 5 \r\n"),
     {{Step::MoveRight, {"D", "A", "B"}}, {Step::MoveLeft, {"E", "B"}}},
     {"B", "C", "E"},
     {"A", "D"},
     "-1 \r\n 1 \r\n 4 \r\n",
     {"A", "D"}},
    {"ChosenSetShowsTheLastChannelOnBothSides",
     kLetters,
     QByteArray("-1 \r\n 5 \r\n 0 \r\n 9 \r\n"),
     {},
     {"A", "B", "C", "D", "E"},
     {"E"},
     "-1 \r\n 5 \r\n",
     {"E"}},
    {"NamesGoneFromTheCatalogueAreDropped",
     kLetters,
     QByteArray("-1 \r\n 1 \r\n 3 \r\n 4 \r\n"),
     {},
     {"A", "B", "C", "D", "E"},
     {"A", "C", "D"},
     "-1 \r\n 1 \r\n 2 \r\n",
     {"A", "C"},
     QStringList{"-", "A", "C", "X", "Y"}},
    // Element 0 is found by its name (index 0 is written) but never read back.
    {"NameOfElementZeroSavesIndexZero",
     QStringList{"上海", "北京", "上海", "天津"},
     QByteArray("-1 \r\n 2 \r\n"),
     {},
     {"北京", "上海", "天津"},
     {"上海"},
     "-1 \r\n 0 \r\n",
     {}},
};

class SaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTest, ListsFileAndMainList) {
    const SaveCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("tv.dat");
    if (c.fileBefore) writeBytes(path, *c.fileBefore);
    const ChannelList names = c.catalogue ? catalogue(*c.catalogue) : ChannelList();

    SubscriptionEditor editor;
    editor.refresh(names, path);
    for (const Step& step : c.steps) {
        switch (step.kind) {
            case Step::MoveRight:
                editor.moveToChosen(rowsOf(editor.offered(), step.selected));
                break;
            case Step::MoveLeft:
                editor.moveToOffered(rowsOf(editor.chosen(), step.selected));
                break;
            case Step::AddAll:
                editor.addAll();
                break;
            case Step::RemoveAll:
                editor.removeAll(names);
                break;
        }
    }
    EXPECT_EQ(editor.offered().names(), c.left);
    EXPECT_EQ(editor.chosen().names(), c.right);

    const ChannelList atSave = c.catalogueAtSave ? catalogue(*c.catalogueAtSave) : names;
    const WriteResult written = writeSaveDecision(path, editor.saveDecision(atSave));
    EXPECT_TRUE(written.ok) << written.description.toStdString();
    EXPECT_EQ(readBytes(path), c.fileAfter.isEmpty() ? QByteArray("<missing>") : c.fileAfter);
    EXPECT_EQ(mainListAfter(path, atSave), c.mainList);
}

INSTANTIATE_TEST_SUITE_P(Editor, SaveTest, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Which of "->" and "<-" can be clicked after each action.
TEST(EditorArrows, EnabledStateFollowsPressesAndTheAllCommands) {
    QTemporaryDir dir;
    const ChannelList names = catalogue(kLetters);
    SubscriptionEditor editor;
    editor.refresh(names, dir.filePath("tv.dat"));

    struct Expect {
        const char* after;
        std::function<void()> action;
        bool add;
        bool remove;
    };
    const Expect steps[] = {
        {"opening", [] {}, false, false},
        {"press on the left", [&] { editor.pressOnOffered(); }, true, false},
        {"press on the right", [&] { editor.pressOnChosen(); }, false, true},
        {"press on the left again", [&] { editor.pressOnOffered(); }, true, false},
        {"a move, which changes no state", [&] { editor.moveToChosen({0}); }, true, false},
        {"\">>\"", [&] { editor.addAll(); }, false, false},
        {"press on the empty left", [&] { editor.pressOnOffered(); }, false, false},
        {"press on the right", [&] { editor.pressOnChosen(); }, false, true},
        {"\"<<\"", [&] { editor.removeAll(names); }, false, false},
        {"press on the empty right", [&] { editor.pressOnChosen(); }, false, false},
        {"press on the refilled left", [&] { editor.pressOnOffered(); }, true, false},
    };
    for (const Expect& step : steps) {
        step.action();
        EXPECT_EQ(editor.addEnabled(), step.add) << "after " << step.after;
        EXPECT_EQ(editor.removeEnabled(), step.remove) << "after " << step.after;
    }
}

TEST(ChannelOrder, PinyinOrderWithEqualNamesBehindEachOther) {
    QStringList names{"中央一套", "北京卫视", "安徽卫视", "上海东方", "湖南卫视", "北京卫视"};
    sortChannelNames(names);
    EXPECT_EQ(names, QStringList(
                         {"安徽卫视", "北京卫视", "北京卫视", "湖南卫视", "上海东方", "中央一套"}));
    for (qsizetype i = 1; i < names.size(); ++i)
        EXPECT_FALSE(channelNameLess(names[i], names[i - 1]));
    EXPECT_EQ(sortedInsertPosition(names, "北京卫视"), 3);
    EXPECT_EQ(sortedInsertPosition(names, "阿里"), 0);
    EXPECT_EQ(sortedInsertPosition(names, "浙江卫视"), 5);
}

// Large moves take the one-reset path; it must give the same list as the
// stepwise one, and single changes must keep a view's selection on its names.
TEST(ChannelNameModel, BulkAndStepwiseChangesAgree) {
    QStringList pool;
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 3000; ++i) pool.append(QStringLiteral("频道%1").arg(random->bounded(800)));

    for (int moved : {3, 1000}) {
        ChannelNameModel source, target;
        source.fill(pool.mid(0, 2000));
        target.fill(pool.mid(2000));
        std::vector<int> rows;
        for (int i = 0; i < moved; ++i) rows.push_back(i * 2);  // separate runs
        QStringList expectedTarget = target.names() + source.takeRows(rows);
        target.insertAll(expectedTarget.mid(target.size()));
        sortChannelNames(expectedTarget);
        EXPECT_EQ(target.names(), expectedTarget) << moved;
        EXPECT_EQ(source.size(), 2000 - moved);
        QStringList sortedSource = source.names();
        sortChannelNames(sortedSource);
        EXPECT_EQ(source.names(), sortedSource);
    }

    ChannelNameModel model;
    model.fill({"A", "C", "E"});
    QItemSelectionModel selection(&model);
    selection.select(model.index(2), QItemSelectionModel::Select);  // "E"
    model.insert("B");
    model.takeRows({0});
    ASSERT_EQ(selection.selectedIndexes().size(), 1);
    EXPECT_EQ(selection.selectedIndexes().front().data().toString(), "E");
}

// A tv.dat that lists one channel millions of times: the main list holds one
// entry for it and shows it as many times as the file lists it (memory
// follows the distinct channels, not the lines); the options window's right
// list shows it once, and Save writes it once.
TEST(EditorLists, ManyLinesOfOneChannelAreOneEntry) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    const qint64 lines = 2000000;
    ASSERT_TRUE(writeChosenCounts(path, {{2, lines}}).ok);
    const ChannelList names = catalogue(kLetters);

    SubscriptionEditor editor;
    editor.refresh(names, path);
    EXPECT_EQ(editor.chosen().names(), QStringList{"B"});
    EXPECT_EQ(editor.offered().names(), QStringList({"A", "B", "C", "D", "E"}));

    const std::vector<ChannelEntry> main =
        mainListChannelEntries(names, readCountedSelection(path, names.upperBound()));
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main.front().name(), "B");
    EXPECT_EQ(main.front().count, lines);

    const WriteResult written = writeSaveDecision(path, editor.saveDecision(names));
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(readBytes(path), QByteArray("-1 \r\n 2 \r\n"));
}

// Moves of many channels at once take the one-reset path of the lists; they
// must leave the same lists as single moves, each name once on the side it
// went to.
TEST(EditorLists, LargeMovesListEachNameOnce) {
    QStringList names{"台标"};
    for (int i = 0; i < 3000; ++i) names << QStringLiteral("频道%1").arg(i);
    names << QStringLiteral("末尾");
    const ChannelList list = catalogue(names);
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    std::vector<int> chosenIndices;
    for (int i = 1; i <= 3000; i += 3) chosenIndices.push_back(i);
    ASSERT_TRUE(writeChosenSet(path, chosenIndices).ok);

    for (int every : {1000, 7}) {  // 3 or about 430 rows, in separate runs
        SCOPED_TRACE(every);
        SubscriptionEditor editor;
        editor.refresh(list, path);
        const QStringList offeredBefore = editor.offered().names();
        std::vector<int> rows;
        QStringList moved;
        for (int row = 0; row < offeredBefore.size(); row += every) {
            rows.push_back(row);
            moved << offeredBefore[row];
        }
        QStringList expectedRight = editor.chosen().names();
        for (const QString& name : moved)
            if (!expectedRight.contains(name)) expectedRight << name;
        sortChannelNames(expectedRight);
        editor.moveToChosen(rows);
        EXPECT_EQ(editor.chosen().names(), expectedRight);
        EXPECT_EQ(editor.offered().size(), offeredBefore.size() - qsizetype(rows.size()));

        // And back: names the left list still shows are not listed again.
        std::vector<int> all(size_t(editor.chosen().size()));
        for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
        editor.moveToOffered(all);
        EXPECT_TRUE(editor.chosen().isEmpty());
        EXPECT_EQ(editor.offered().names(), offeredBefore);
    }
}

// The display order worked out once per catalogue is the order the lists
// would get by sorting the names themselves, and equal texts share a rank.
TEST(ChannelOrder, CatalogueOrderMatchesSortingTheNames) {
    QStringList names{"台标", "天津", "北京", "上海", "北京", "广州", "Beijing", "beijing", "上海"};
    for (int i = 0; i < 500; ++i)
        names << QStringLiteral("频道%1").arg(QRandomGenerator::global()->bounded(300));
    const ChannelList list = catalogue(names);
    QStringList expected = names;
    sortChannelNames(expected);
    QStringList byOrder;
    for (int index : list.sortedOrder()) byOrder << list.at(index);
    EXPECT_EQ(byOrder, expected);
    for (int i = 0; i < names.size(); ++i)
        for (int j = 0; j < names.size(); j += 7)
            EXPECT_EQ(list.rankOf(i) < list.rankOf(j), channelNameLess(names[i], names[j]))
                << names[i].toStdString() << " " << names[j].toStdString();

    QStringList shown;
    for (const ChannelEntry& entry : catalogueEntries(list, {1, int(names.size()) - 1}))
        for (qint64 k = 0; k < entry.count; ++k) shown << entry.name();
    QStringList fromOne = names.mid(1);
    sortChannelNames(fromOne);
    EXPECT_EQ(shown, fromOne);
}

}  // namespace
