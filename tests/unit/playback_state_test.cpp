/*
 * Feeds a playback state machine scripted runs of events and checks after each step which play
 * state, which viewer status and which retry wish it reports. Small builder functions return the
 * opening steps that many runs share, and an operator appends the steps peculiar to one run. The
 * resulting table feeds a parameterised test, so each run becomes a test of its own with a fresh
 * PlaybackState. Within a run all steps act on that one object, so the order of steps, and of
 * calls inside a step, is part of what is tested. Two kinds of number run through the table: a
 * request number goes with asking for a load, an entry number with the stream that results, and
 * loadAccepted ties the two together.
 */
#include "platform/media/state/playback_state.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/play_state_printer.h"

// Found by argument lookup, so it must sit beside PlaybackStatus.
void PrintTo(const PlaybackStatus& status, std::ostream* out) {
    *out << "status " << static_cast<int>(status.kind) << " (" << status.percent << " %)";
}

namespace {

using Kind = PlaybackStatus::Kind;

// One event from libmpv or the player, and what the state says right after it.
struct Step {
    // Appears only in the failure message, as "after ...", so it should tell the step apart from
    // its neighbours in the same sequence.
    const char* event;
    // May make several calls on the state. Only the result after the last one is checked, so a
    // wrong value in between goes unseen unless it carries through to the end of the step.
    std::function<void(PlaybackState&)> apply;
    PlayState state;
    // An empty {} is not "don't care": it demands a status equal to a default PlaybackStatus, the
    // same one a new PlaybackState has to report.
    PlaybackStatus status;
    // Steps that leave this out still check it: they demand that no retry is wanted. So a step
    // that asks for a retry, such as "retry asked", also proves that the wish raised by the
    // failure before it has been taken back.
    bool needsRetry = false;
};

// The steps build on each other. Taking one out, or moving it, changes the state in which all
// later steps of the sequence begin.
struct Sequence {
    // Becomes part of the test's name once every character other than a letter or digit is turned
    // into an underscore, so two names must differ in more than punctuation.
    const char* name;
    std::vector<Step> steps;
};

// Takes the first list by value, so the temporary from a builder such as startedEntry5() is
// extended rather than copied. The right-hand side has to spell out std::vector<Step>{...},
// because C++ does not accept a bare braced list as an operand of +.
std::vector<Step> operator+(std::vector<Step> first, const std::vector<Step>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Request 1 becomes entry 5, whose stream has started to come.
std::vector<Step> startedEntry5() {
    // Play state and status move at different moments here. The start of the file takes the play
    // state from Transitioning to Buffering, while the status stays at Connecting until the file
    // is loaded.
    return {
        {"load asked",
         [](PlaybackState& p) { p.loadRequested(1); },
         PlayState::Transitioning,
         {Kind::Connecting}},
        {"load accepted",
         [](PlaybackState& p) { p.loadAccepted(1, 5); },
         PlayState::Transitioning,
         {Kind::Connecting}},
        {"file started",
         [](PlaybackState& p) { p.fileStarted(5); },
         PlayState::Buffering,
         {Kind::Connecting}},
    };
}

// ... and has been opened.
std::vector<Step> loadedEntry5() {
    // Loading changes only the status, from Connecting to Buffering at 0 %; the play state has
    // been Buffering since the file started.
    return startedEntry5() + std::vector<Step>{{"file loaded",
                                                [](PlaybackState& p) { p.fileLoaded(); },
                                                PlayState::Buffering,
                                                {Kind::Buffering, 0}}};
}

// ... and shows its first frame.
std::vector<Step> playingEntry5() {
    // A full cache is not shown as "Buffering 100 %": at 100 the status turns to AwaitingPicture,
    // and the play state stays Buffering until playbackRestarted() reports the first frame.
    // Sequences that start from here therefore have a channel that has played, which decides
    // whether a later failure is healed or final.
    return loadedEntry5() + std::vector<Step>{
                                {"cache 40 %",
                                 [](PlaybackState& p) { p.bufferingChanged(40); },
                                 PlayState::Buffering,
                                 {Kind::Buffering, 40}},
                                {"cache full",
                                 [](PlaybackState& p) { p.bufferingChanged(100); },
                                 PlayState::Buffering,
                                 {Kind::AwaitingPicture}},
                                {"first frame",
                                 [](PlaybackState& p) { p.playbackRestarted(); },
                                 PlayState::Playing,
                                 {}},
                            };
}

// A retry of the channel being healed (load `request`, entry `entry`) whose server
// answers with a stream that opens and has nothing to play.
std::function<void(PlaybackState&)> hollowRetry(quint64 request, qint64 entry) {
    // Captures both numbers by value, because the returned function runs long after the parameters
    // of hollowRetry are gone. The five calls form one step, so only the outcome of the whole
    // attempt is compared.
    return [request, entry](PlaybackState& p) {
        p.retryRequested(request);
        p.loadAccepted(request, entry);
        p.fileStarted(entry);
        p.fileLoaded();
        p.endedWithNothingToPlay(entry);
    };
}

// Each row calls its builder anew and so owns its steps. Request and entry numbers need to fit
// only within a row: entry 6 in one sequence has nothing to do with entry 6 in another.
const Sequence kSequences[] = {
    {"a normal open", playingEntry5() +
                          std::vector<Step>{
                              {"paused", [](PlaybackState& p) { p.pauseChanged(true); },
                               PlayState::Paused, {}},
                              {"resumed", [](PlaybackState& p) { p.pauseChanged(false); },
                               PlayState::Playing, {}},
                              {"cache ran dry",
                               [](PlaybackState& p) {
                                   // The percentage comes first, so that the pause for the cache
                                   // can be shown with it, as Buffering 20 %. The next step clears
                                   // only the pause flag and leaves the percentage at 20, yet
                                   // expects Playing: once a channel plays, the flag decides and
                                   // not the percentage.
                                   p.bufferingChanged(20);
                                   p.pausedForCacheChanged(true);
                               },
                               PlayState::Buffering, {Kind::Buffering, 20}},
                              {"cache refilled", [](PlaybackState& p) { p.pausedForCacheChanged(false); },
                               PlayState::Playing, {}},
                              {"clean end", [](PlaybackState& p) { p.eofReached(); },
                               PlayState::MediaEnded, {Kind::Ended}},
                          }},
    {"a percentage out of range is held to 0..100",
     loadedEntry5() + std::vector<Step>{
         {"cache -7 %", [](PlaybackState& p) { p.bufferingChanged(-7); }, PlayState::Buffering,
          {Kind::Buffering, 0}},
         {"cache 250 %", [](PlaybackState& p) { p.bufferingChanged(250); }, PlayState::Buffering,
          {Kind::AwaitingPicture}},
     }},
    {"events of an older entry are ignored",
     playingEntry5() +
         std::vector<Step>{
             {"switch asked", [](PlaybackState& p) { p.loadRequested(2); },
              PlayState::Transitioning, {Kind::Connecting}},
             {"switch again", [](PlaybackState& p) { p.loadRequested(3); },
              PlayState::Transitioning, {Kind::Connecting}},
             {"reply to the switch before", [](PlaybackState& p) { p.loadAccepted(2, 6); },
              PlayState::Transitioning, {Kind::Connecting}},
             {"old frame", [](PlaybackState& p) { p.playbackRestarted(); },
              PlayState::Transitioning, {Kind::Connecting}},
             {"old cache", [](PlaybackState& p) { p.bufferingChanged(70); },
              PlayState::Transitioning, {Kind::Connecting}},
             {"old entry ends", [](PlaybackState& p) { p.fileEnded(5, false, false); },
              PlayState::Transitioning, {Kind::Connecting}},
             {"older entry fails", [](PlaybackState& p) { p.fileEnded(6, false, true); },
              PlayState::Transitioning, {Kind::Connecting}},
             {"load accepted", [](PlaybackState& p) { p.loadAccepted(3, 7); },
              PlayState::Transitioning, {Kind::Connecting}},
             {"stale start", [](PlaybackState& p) { p.fileStarted(6); },
              PlayState::Transitioning, {Kind::Connecting}},
             {"file started", [](PlaybackState& p) { p.fileStarted(7); }, PlayState::Buffering,
              {Kind::Connecting}},
             {"file loaded", [](PlaybackState& p) { p.fileLoaded(); }, PlayState::Buffering,
              {Kind::Buffering, 0}},
             {"first frame", [](PlaybackState& p) { p.playbackRestarted(); },
              PlayState::Playing, {}},
         }},
    {"a playlist that redirects", playingEntry5() +
                                     std::vector<Step>{
                                         {"redirected", [](PlaybackState& p) {
                                              // An ordinary switch up to the point where entry 6
                                              // has started, which on its own would give
                                              // Buffering.
                                              p.loadRequested(2);
                                              p.loadAccepted(2, 6);
                                              p.fileStarted(6);
                                              // Entry 8 takes the place of entry 6 with no
                                              // loadRequested or loadAccepted of its own. The play
                                              // state has to fall back to Transitioning, and the
                                              // next step shows that fileStarted(8) is then taken
                                              // as the start of the current entry.
                                              p.fileRedirected(6, 8);
                                          },
                                          PlayState::Transitioning, {Kind::Connecting}},
                                         {"replacement started",
                                          [](PlaybackState& p) { p.fileStarted(8); },
                                          PlayState::Buffering, {Kind::Connecting}},
                                         {"first frame",
                                          [](PlaybackState& p) { p.playbackRestarted(); },
                                          PlayState::Playing, {}},
                                     }},
    {"a drop that FFmpeg reconnects",
     playingEntry5() +
         std::vector<Step>{
             {"cache at 10 s", [](PlaybackState& p) { p.cacheEndChanged(10.0); },
              PlayState::Playing, {}},
             {"connection lost", [](PlaybackState& p) { p.reconnecting(); },
              PlayState::Reconnecting, {Kind::Reconnecting}},
             {"end of what it had", [](PlaybackState& p) { p.eofReached(); },
              PlayState::Reconnecting, {Kind::Reconnecting}},
             {"cache barely grew", [](PlaybackState& p) { p.cacheEndChanged(10.2); },
              PlayState::Reconnecting, {Kind::Reconnecting}},
             {"cache grew again", [](PlaybackState& p) { p.cacheEndChanged(11.0); },
              PlayState::Playing, {}},
         }},
    {"a channel that dropped heals",
     playingEntry5() +
         std::vector<Step>{
             {"stream fails", [](PlaybackState& p) { p.fileEnded(5, false, true); },
              PlayState::Reconnecting, {Kind::Reconnecting}, true},
             {"retry asked", [](PlaybackState& p) { p.retryRequested(2); },
              PlayState::Reconnecting, {Kind::Reconnecting}},
             {"retry refused", [](PlaybackState& p) { p.loadRejected(2); },
              PlayState::Reconnecting, {Kind::Reconnecting}, true},
             {"retry asked again", [](PlaybackState& p) { p.retryRequested(3); },
              PlayState::Reconnecting, {Kind::Reconnecting}},
             {"retry times out", [](PlaybackState& p) { p.timedOut(); },
              PlayState::Reconnecting, {Kind::Reconnecting}, true},
             {"a third retry", [](PlaybackState& p) { p.retryRequested(4); },
              PlayState::Reconnecting, {Kind::Reconnecting}},
             {"retry accepted", [](PlaybackState& p) { p.loadAccepted(4, 9); },
              PlayState::Reconnecting, {Kind::Reconnecting}},
             {"retry started", [](PlaybackState& p) { p.fileStarted(9); },
              PlayState::Reconnecting, {Kind::Reconnecting}},
             {"retry loaded", [](PlaybackState& p) { p.fileLoaded(); },
              PlayState::Reconnecting, {Kind::Reconnecting}},
             {"picture back", [](PlaybackState& p) { p.playbackRestarted(); },
              PlayState::Playing, {}},
         }},
    {"a stream opened again in place for a change of what it carries",
     playingEntry5() +
         std::vector<Step>{
             {"reopened", [](PlaybackState& p) { p.reopenedInPlace(2); },
              PlayState::Transitioning, {}},
             {"accepted and started",
              [](PlaybackState& p) {
                  // Request 2 came from reopenedInPlace instead of loadRequested, but it is
                  // accepted in the same way. What differs is the status: it stays empty
                  // throughout, where a normal load would show Connecting and then Buffering 0 %.
                  p.loadAccepted(2, 6);
                  p.fileStarted(6);
                  p.fileLoaded();
              },
              PlayState::Buffering, {}},
             {"its new first frame", [](PlaybackState& p) { p.playbackRestarted(); },
              PlayState::Playing, {}},
             {"reopened again", [](PlaybackState& p) { p.reopenedInPlace(3); },
              PlayState::Transitioning, {}},
             {"and it fails: a drop, healed", [](PlaybackState& p) {
                  // Entry 7 fails before any frame of its own. After loadRequested that would end
                  // in CannotPlay, as in "an error before the first frame"; after reopenedInPlace
                  // the channel still counts as one that played, so a retry is wanted.
                  p.loadAccepted(3, 7);
                  p.fileStarted(7);
                  p.fileEnded(7, false, true);
              },
              PlayState::Reconnecting, {Kind::Reconnecting}, true},
         }},
    {"a channel that stays away is given up",
     playingEntry5() +
         std::vector<Step>{
             {"stream ends while reconnecting",
              [](PlaybackState& p) {
                  // The stream is already reconnecting when its end arrives. That end is reported
                  // as an end and not as an error (true, false), and it still has to lead to a
                  // retry instead of MediaEnded.
                  p.reconnecting();
                  p.fileEnded(5, true, false);
              },
              PlayState::Reconnecting, {Kind::Reconnecting}, true},
             {"retries exhausted", [](PlaybackState& p) { p.retriesExhausted(); },
              PlayState::Ready, {Kind::CannotPlay}},
         }},
    {"an error before the first frame",
     startedEntry5() + std::vector<Step>{
         {"stream fails", [](PlaybackState& p) { p.fileEnded(5, false, true); },
          PlayState::Ready, {Kind::CannotPlay}},
         {"late frame", [](PlaybackState& p) { p.playbackRestarted(); }, PlayState::Ready,
          {Kind::CannotPlay}},
     }},
    {"an end before the first frame",
     {
         {"load asked", [](PlaybackState& p) { p.loadRequested(1); }, PlayState::Transitioning,
          {Kind::Connecting}},
         {"load accepted", [](PlaybackState& p) { p.loadAccepted(1, 5); },
          PlayState::Transitioning, {Kind::Connecting}},
         {"stream ends", [](PlaybackState& p) { p.fileEnded(5, true, false); }, PlayState::Ready,
          {Kind::CannotPlay}},
     }},
    // An answer with nothing to play (no tracks, no data in them, no stream at all) never
    // played: it fails at once, and a channel being healed is given up on the third such
    // answer since it last played.
    {"answers with nothing to play",
     loadedEntry5() +
         std::vector<Step>{
             {"it ends with nothing played", [](PlaybackState& p) { p.endedWithNothingToPlay(5); },
              PlayState::Ready, {Kind::CannotPlay}},
             {"another channel plays and drops", [](PlaybackState& p) {
                  // Entry 5 never showed a frame, so its empty answer was final. This channel must
                  // play first, through playbackRestarted(), for the failure in the last call to
                  // open a healing phase. The count of empty answers starts from there: entry 7
                  // makes one, and the repeated end of entry 7 must not make it two.
                  p.loadRequested(2);
                  p.loadAccepted(2, 6);
                  p.fileStarted(6);
                  p.playbackRestarted();
                  p.fileEnded(6, false, true);
              },
              PlayState::Reconnecting, {Kind::Reconnecting}, true},
             {"its server has nothing to play", hollowRetry(3, 7), PlayState::Reconnecting,
              {Kind::Reconnecting}, true},
             {"that end again", [](PlaybackState& p) { p.endedWithNothingToPlay(7); },
              PlayState::Reconnecting, {Kind::Reconnecting}, true},
             {"its server is away", [](PlaybackState& p) {
                  // A plain failure between two empty answers must not be counted as one. Entry 7
                  // was the first and entry 9 in the next step is the second, so that step still
                  // expects Reconnecting; had entry 8 counted, entry 9 would be the third and the
                  // channel would be given up.
                  p.retryRequested(4);
                  p.loadAccepted(4, 8);
                  p.fileStarted(8);
                  p.fileEnded(8, false, true);
              },
              PlayState::Reconnecting, {Kind::Reconnecting}, true},
             {"nothing to play again", hollowRetry(5, 9), PlayState::Reconnecting,
              {Kind::Reconnecting}, true},
             {"it plays again", [](PlaybackState& p) {
                  // A retry that succeeds.
                  p.retryRequested(6);
                  p.loadAccepted(6, 10);
                  p.fileStarted(10);
                  // Playing again sets the count back to zero. After the next drop entries 11, 12
                  // and 13 count as one, two and three, and only entry 13 gives CannotPlay.
                  // Without the reset, entry 11 would already be the third after entries 7 and 9.
                  p.playbackRestarted();
              },
              PlayState::Playing, {}},
             {"and drops", [](PlaybackState& p) { p.fileEnded(10, false, true); },
              PlayState::Reconnecting, {Kind::Reconnecting}, true},
             {"nothing to play, counted anew", hollowRetry(7, 11), PlayState::Reconnecting,
              {Kind::Reconnecting}, true},
             {"twice", hollowRetry(8, 12), PlayState::Reconnecting, {Kind::Reconnecting}, true},
             {"three times", hollowRetry(9, 13), PlayState::Ready, {Kind::CannotPlay}},
         }},
    {"a load libmpv refuses",
     {
         {"load asked", [](PlaybackState& p) { p.loadRequested(1); }, PlayState::Transitioning,
          {Kind::Connecting}},
         {"load refused", [](PlaybackState& p) { p.loadRejected(1); }, PlayState::Ready,
          {Kind::CannotPlay}},
     }},
    {"a stop by the viewer",
     playingEntry5() +
         std::vector<Step>{
             {"stopped", [](PlaybackState& p) { p.stoppedByUser(); }, PlayState::Stopped, {}},
             {"its end arrives", [](PlaybackState& p) { p.fileEnded(5, false, false); },
              PlayState::Stopped, {}},
             {"late frame", [](PlaybackState& p) { p.playbackRestarted(); },
              PlayState::Stopped, {}},
             {"played again", [](PlaybackState& p) { p.loadRequested(2); },
              PlayState::Transitioning, {Kind::Connecting}},
         }},
    {"a refused address",
     playingEntry5() +
         std::vector<Step>{
             {"address refused", [](PlaybackState& p) { p.refused(); }, PlayState::Ready,
              {Kind::Unsupported}},
             {"the old stream ends", [](PlaybackState& p) { p.fileEnded(5, false, false); },
              PlayState::Ready, {Kind::Unsupported}},
             {"address cleared", [](PlaybackState& p) { p.cleared(); }, PlayState::Ready, {}},
         }},
    {"a time-out while opening",
     loadedEntry5() + std::vector<Step>{
         {"cache 30 %", [](PlaybackState& p) { p.bufferingChanged(30); }, PlayState::Buffering,
          {Kind::Buffering, 30}},
         {"timed out", [](PlaybackState& p) { p.timedOut(); }, PlayState::Ready,
          {Kind::TimedOut}},
         {"late frame", [](PlaybackState& p) { p.playbackRestarted(); }, PlayState::Ready,
          {Kind::TimedOut}},
     }},
    {"a stream with sound only",
     loadedEntry5() + std::vector<Step>{
         {"no picture in it", [](PlaybackState& p) { p.tracksKnown(false); },
          PlayState::Buffering, {Kind::Buffering, 0}},
         {"sound plays", [](PlaybackState& p) { p.playbackRestarted(); }, PlayState::Playing,
          {Kind::AudioOnly}},
         {"cache ran dry", [](PlaybackState& p) { p.pausedForCacheChanged(true); },
          PlayState::Buffering, {Kind::Buffering, 0}},
         {"plays on", [](PlaybackState& p) { p.pausedForCacheChanged(false); },
          PlayState::Playing, {Kind::AudioOnly}},
         {"next channel", [](PlaybackState& p) { p.loadRequested(2); },
          PlayState::Transitioning, {Kind::Connecting}},
         {"it has a picture", [](PlaybackState& p) {
              // The channel before was marked as having no picture. Once this one plays, its
              // status must be empty and not AudioOnly, so that mark may not outlive the switch.
              p.loadAccepted(2, 6);
              p.fileStarted(6);
              p.fileLoaded();
              // Reported before the first frame, as in the sound-only steps above, so that the
              // answer is known when playback starts.
              p.tracksKnown(true);
              p.playbackRestarted();
          },
          PlayState::Playing, {}},
     }},
    // A failure before the first frame is a time-out once the network gave up waiting, and a
    // plain failure before that; a failure of a channel that played is a drop to heal.
    {"a server that never answers",
     startedEntry5() + std::vector<Step>{
         {"an old entry fails late", [](PlaybackState& p) { p.fileEnded(4, false, true, true); },
          PlayState::Buffering, {Kind::Connecting}},
         {"the network gave up", [](PlaybackState& p) { p.fileEnded(5, false, true, true); },
          PlayState::Ready, {Kind::TimedOut}},
         {"again, refused at once", [](PlaybackState& p) {
              // Differs from the step before in the last argument of fileEnded: true there gives
              // TimedOut, false here gives CannotPlay. Neither channel had played.
              p.loadRequested(2);
              p.loadAccepted(2, 6);
              p.fileStarted(6);
              p.fileEnded(6, false, true, false);
          },
          PlayState::Ready, {Kind::CannotPlay}},
         {"a playing channel fails late", [](PlaybackState& p) {
              // Entry 7 ends with the same flags that gave TimedOut for entry 5.
              p.loadRequested(3);
              p.loadAccepted(3, 7);
              p.fileStarted(7);
              // This call makes the difference: because the channel has played, the late failure
              // counts as a drop, with Reconnecting and a retry wanted.
              p.playbackRestarted();
              p.fileEnded(7, false, true, true);
          },
          PlayState::Reconnecting, {Kind::Reconnecting}, true},
     }},
    {"the waiting text goes with the first picture",
     loadedEntry5() +
         std::vector<Step>{
             {"cache full", [](PlaybackState& p) { p.bufferingChanged(100); },
              PlayState::Buffering, {Kind::AwaitingPicture}},
             {"first picture on the screen", [](PlaybackState& p) { p.pictureShown(); },
              PlayState::Buffering, {}},
             {"playing once the sound is ready", [](PlaybackState& p) { p.playbackRestarted(); },
              PlayState::Playing, {}},
             {"the next channel asked for", [](PlaybackState& p) {
                  // The picture shown for entry 5 must not count for its successor. With the cache
                  // at 100 % entry 6 has to show AwaitingPicture again, although the same status
                  // had already been cleared for the channel before.
                  p.loadRequested(2);
                  p.loadAccepted(2, 6);
                  p.fileStarted(6);
                  p.fileLoaded();
                  p.bufferingChanged(100);
              },
              PlayState::Buffering, {Kind::AwaitingPicture}},
             {"a late picture of the channel before", [](PlaybackState& p) {
                  // pictureShown() names no entry, so the fileStarted call before it is what makes
                  // the picture one of entry 5. Counted for entry 6, it would empty the status, as
                  // it did two steps earlier.
                  p.fileStarted(5);
                  p.pictureShown();
                  // Puts entry 6 back as the started one; its full cache must still be remembered,
                  // since AwaitingPicture is expected without another bufferingChanged.
                  p.fileStarted(6);
              },
              PlayState::Buffering, {Kind::AwaitingPicture}},
         }},
    {"a picture starved of data says so and plays on when data comes",
     loadedEntry5() +
         std::vector<Step>{
             {"starved while opening: the waiting texts say enough",
              [](PlaybackState& p) { p.starvedChanged(true); }, PlayState::Buffering,
              {Kind::Buffering}},
             {"playing", [](PlaybackState& p) {
                  // Starvation has to end before playback is reported, or this step could not
                  // expect Playing: the next one shows that a playing channel that is starved
                  // reports Buffering with Waiting.
                  p.starvedChanged(false);
                  p.pictureShown();
                  p.playbackRestarted();
              },
              PlayState::Playing, {}},
             {"starved", [](PlaybackState& p) { p.starvedChanged(true); }, PlayState::Buffering,
              {Kind::Waiting}},
             {"paused by the viewer", [](PlaybackState& p) { p.pauseChanged(true); },
              PlayState::Paused, {}},
             {"resumed, data there", [](PlaybackState& p) {
                  // The step before paused a channel that was still starved and expected Paused
                  // with an empty status, so a pause by the viewer outranks starvation. Here both
                  // are lifted, and only then is Playing due.
                  p.pauseChanged(false);
                  p.starvedChanged(false);
              },
              PlayState::Playing, {}},
             {"another channel asked for while starved", [](PlaybackState& p) {
                  // The starved flag is not taken back before the switch. The new request must win
                  // all the same, with Connecting in place of Waiting.
                  p.starvedChanged(true);
                  p.loadRequested(2);
              },
              PlayState::Transitioning, {Kind::Connecting}},
         }},
    {"no engine",
     {
         {"engine missing", [](PlaybackState& p) { p.engineMissing(); }, PlayState::Undefined,
          {Kind::NoEngine}},
         {"address refused", [](PlaybackState& p) { p.refused(); }, PlayState::Undefined,
          {Kind::NoEngine}},
         {"stopped", [](PlaybackState& p) { p.stoppedByUser(); }, PlayState::Undefined,
          {Kind::NoEngine}},
     }},
};

// Needs no members, since the object under test lives in the test body and nothing is shared
// between sequences.
class PlaybackStateSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(PlaybackStateSequence, StateAndStatusFollowEachEvent) {
    PlaybackState playback;
    // Pins the starting point on which every sequence relies, and shows that Ready with an empty
    // status also stands for "nothing asked yet".
    EXPECT_EQ(playback.playState(), PlayState::Ready) << "before anything is asked";
    // Gives {} its meaning in the table. On a mismatch GoogleTest prints the status through
    // PrintTo, as its kind number and percentage.
    EXPECT_EQ(playback.status(), PlaybackStatus{});
    // GetParam() returns a reference to the stored parameter, so its steps stay valid for the
    // whole loop.
    for (const Step& step : GetParam().steps) {
        step.apply(playback);
        // EXPECT and not ASSERT: the run goes on after a mismatch and reports later steps too. As
        // the steps share one object, the first failure listed is the one to look at, since later
        // ones may merely follow from it.
        EXPECT_EQ(playback.playState(), step.state) << "after " << step.event;
        EXPECT_EQ(playback.status(), step.status) << "after " << step.event;
        // Checked after every step, so a retry wish that appears too early or lingers too long
        // fails at the very event where it happens.
        EXPECT_EQ(playback.needsRetry(), step.needsRetry) << "after " << step.event;
    }
}

// The last argument names each test after its sequence instead of its index, so a single one can
// be picked with a filter, for example
// Events/PlaybackStateSequence.StateAndStatusFollowEachEvent/a_normal_open.
INSTANTIATE_TEST_SUITE_P(Events, PlaybackStateSequence, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores here, so "a
                             // percentage out of range is held to 0..100" becomes
                             // "a_percentage_out_of_range_is_held_to_0__100". The cast to unsigned
                             // char matters because std::isalnum is undefined for negative values,
                             // which a plain char can hold.
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             // Has to be unique within the suite, as GoogleTest refuses duplicate
                             // parameter names, and must not be empty.
                             return name;
                         });

}  // namespace
