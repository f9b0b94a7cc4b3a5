// The answers the fake gives through open directories, on NTFS and on a file
// server, where the installation's safety rests on them: what another user
// may change while it works (WINDOWS.md's last rows), and what a step
// relative to a handle reaches afterwards.
#include "tests/installer/fake_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace setup {
namespace {

using Volume = FakeSystem::Volume;
// What one call answered, in the type it answers in.
using Answer = std::variant<std::uint32_t, FileStatus, NameKind, bool>;
using Answers = std::vector<Answer>;

// Below the root: Lib\P and Lib\Q, empty; Out, with f.txt; Other. Lib\link
// and Link lead to Out, Lib\flink to Out\f.txt. top is the root opened,
// lib is Lib opened by path, p is Lib\P opened through lib to move.
struct World {
  // NTFS gets a drive root and any other volume gets a share root. The tree built below is the
  // same for both, so only the volume kind set next can make a case's answers differ.
  explicit World(Volume volume) : root(volume == Volume::ntfs ? "E:" : "\\\\srv\\lib") {
    if (volume == Volume::ntfs) {
      system.addDrive('E');
    } else {
      system.addShare(root);
    }
    system.setVolume(root, volume);
    // Lib itself comes into being through Lib\P, as the later opening of Lib by path expects.
    for (const char* dir : {"Lib\\P", "Lib\\Q", "Other"}) system.makeDirectories(at(dir));
    // Its content "target" is what the link case checks is still there after every step through
    // the links.
    system.putFile(at("Out\\f.txt"), "target");
    // The last argument is true for the two links to the directory Out and false for the one to
    // the file f.txt.
    system.putLink(at("Lib\\link"), at("Out"), true);
    system.putLink(at("Link"), at("Out"), true);
    system.putLink(at("Lib\\flink"), at("Out\\f.txt"), false);
    // at("") is the root plus a backslash, for example "E:\" on NTFS.
    EXPECT_EQ(system.openDirectory(at(""), &top), 0u);
    EXPECT_EQ(system.openDirectory(at("Lib"), &lib), 0u);
    // Passing true gives p the right to move and remove that the move cases use. lib, opened by
    // path, lacks that right: its remove() answers kErrorAccessDenied.
    EXPECT_EQ(lib->openDirectory("P", true, &p), 0u);
  }
  // Joins the root and the name with one backslash, for example at("Lib\\P") gives "E:\Lib\P" on
  // NTFS and "\\srv\lib\Lib\P" on the server.
  std::string at(std::string_view name) const { return root + "\\" + std::string(name); }
  // True when contentOf answers with a value. The cases use it to see on which side a write made
  // through a handle landed.
  bool has(std::string_view name) const { return system.contentOf(at(name)).has_value(); }

  // The members are destroyed in reverse order, so p, lib and top close before the fake system
  // they belong to goes away.
  FakeSystem system;
  std::string root;
  std::unique_ptr<Directory> top;
  std::unique_ptr<Directory> lib;
  std::unique_ptr<Directory> p;
};

// Each case gets a fresh World for each volume, so one case's moves, removals and injected
// failures never reach the next.
TEST(DirectoryHandles, AnswerAsWindowsWhileAnotherUserChangesTheTree) {
  struct Case {
    std::string_view what;
    // Returns the answers of its calls in order, compared as one vector. A case that returns early
    // yields a shorter vector, and the comparison reports it.
    std::function<Answers(World&)> act;
    Answers ntfs;
    std::optional<Answers> server;  // nothing: as on NTFS
  };
  const std::optional<Answers> asOnNtfs;
  const Case cases[] = {
      {"moved through its own handle, it answers where it went; its old name made again is "
       "another directory",
       [](World& w) -> Answers {
         // After the move, p's steps land in E:\P2 and not in the Lib\P made again, as
         // has("P2\\a.txt") shows.
         return {w.p->moveTo(*w.top, "P2"), w.system.createDirectory(w.at("Lib\\P")),
                 w.p->createFile("a.txt", "x"), w.has("P2\\a.txt"), w.p->path() == w.at("P2")};
       },
       {0u, 0u, FileStatus::ok, true, true},
       asOnNtfs},
      {"a directory above an open one is neither renamed nor swapped for a link, by name or "
       "through a handle",
       [](World& w) -> Answers {
         // With lib closed, the only open directory below Lib is P, so each refusal here comes
         // from the open child.
         w.lib.reset();
         std::unique_ptr<Directory> lib;
         Answers answers = {w.system.moveDirectory(w.at("Lib"), w.at("Old")),
                            w.system.swapForLink(w.at("Lib"), w.at("Out")),
                            w.top->openDirectory("Lib", true, &lib)};
         // Reached only if Lib could be opened to move; otherwise the answers stay one short.
         if (lib) answers.push_back(lib->moveTo(*w.top, "Old"));
         // Answering 0 shows that P is still where p opened it after the refused moves and the
         // refused swap.
         answers.push_back(w.p->check());
         return answers;
       },
       {kErrorAccessDenied, false, 0u, kErrorAccessDenied, 0u},
       asOnNtfs},
      {"an open directory is neither renamed nor removed, nor opened again to move",
       [](World& w) -> Answers {
         std::unique_ptr<Directory> again;
         // Every refusal by name is a sharing violation except removeEmptyDirectory, which answers
         // false.
         return {w.system.moveDirectory(w.at("Lib\\P"), w.at("X")),
                 w.system.removeEmptyDirectory(w.at("Lib\\P")),
                 w.system.removeDirectory(w.at("Lib\\P")),
                 w.lib->removeName("P"),
                 w.lib->openDirectory("P", false, &again),
                 w.lib->remove()};  // opened without the right to
       },
       {kErrorSharingViolation, false, kErrorSharingViolation, kErrorSharingViolation,
        kErrorSharingViolation, kErrorAccessDenied},
       asOnNtfs},
      {"an empty open directory made a junction: its handle tells it; locally its steps stay in "
       "it, on a file server they go by name to the target",
       [](World& w) -> Answers {
         // Converting P succeeds only because P is empty. Afterwards check() answers
         // kErrorDirectoryChanged while createFile still answers ok on both volumes.
         return {w.system.convertToJunction(w.at("Lib"), w.at("Out")),  // not empty
                 w.system.convertToJunction(w.at("Lib\\P"), w.at("Out")),
                 w.system.isLink(w.at("Lib\\P")),
                 w.p->check(),
                 w.p->createFile("a.txt", "x"),
                 w.system.tree().count(w.at("Lib\\P\\a.txt")) == 1,
                 w.has("Out\\a.txt")};
       },
       {false, true, true, kErrorDirectoryChanged, FileStatus::ok, true, false},
       Answers{false, true, true, kErrorDirectoryChanged, FileStatus::ok, false, true}},
      {"a link re-pointed while its target is open: the handle stays there, on a file server "
       "its steps go by name to the new target",
       [](World& w) -> Answers {
         std::unique_ptr<Directory> out;
         Answers answers = {w.system.openDirectory(w.at("Link"), &out)};
         // If the link could not be opened, out is null. Returning the single answer avoids using
         // it and fails the comparison.
         if (!out) return answers;
         // check() answers 0 on both volumes: re-pointing the link is not seen through the handle,
         // unlike the junction case.
         answers.insert(answers.end(), {w.system.repointLink(w.at("Link"), w.at("Other")),
                                        out->check(), out->createFile("a.txt", "x"),
                                        w.has("Out\\a.txt"), w.has("Other\\a.txt")});
         return answers;
       },
       {0u, true, 0u, FileStatus::ok, true, false},
       Answers{0u, true, 0u, FileStatus::ok, false, true}},
      {"removed through its handle, its name made again: the handle reaches neither; without "
       "POSIX semantics the name waits for the handle to close",
       [](World& w) -> Answers {
         std::unique_ptr<Directory> q;
         Answers answers = {w.lib->openDirectory("Q", true, &q)};
         if (!q) return answers;
         answers.insert(answers.end(),
                        {q->remove(), w.system.createDirectory(w.at("Lib\\Q")), q->check(),
                         q->createFile("a.txt", "x"), w.system.nameKind(w.at("Lib\\Q"))});
         // Closing q is what lets the server's pending removal finish: the same creation that was
         // refused with kErrorAccessDenied now answers 0. On NTFS the Q made again still stands,
         // so it answers kErrorAlreadyExists.
         q.reset();
         answers.push_back(w.system.createDirectory(w.at("Lib\\Q")));
         return answers;
       },
       {0u, 0u, 0u, kErrorFileNotFound, FileStatus::cannotOpen, NameKind::directory,
        kErrorAlreadyExists},
       Answers{0u, 0u, kErrorAccessDenied, kErrorDeletePending, FileStatus::cannotOpen,
               NameKind::missing, 0u}},
      {"a link at a name is the name itself to every step, its target untouched",
       [](World& w) -> Answers {
         std::unique_ptr<Directory> opened;
         std::unique_ptr<HeldFile> held;
         bool same = false;
         std::uint32_t renameError = 0;
         // Q must be empty and gone before a link can stand at its name.
         Answers answers = {w.system.removeEmptyDirectory(w.at("Lib\\Q"))};
         w.system.putLink(w.at("Lib\\Q"), w.at("Out"), true);
         // In order, the link answers kErrorStoppedOnLink to opening, kErrorAlreadyExists or
         // exists to making, and kErrorFileExists to holding. Comparing flink with "target" gives
         // same false. Renaming flink leaves Lib\moved a link, and writing over it still succeeds.
         // Removing the name takes only the link, and Out and f.txt keep their kind and content.
         answers.insert(
             answers.end(),
             {w.lib->openDirectory("Q", true, &opened), w.lib->nameKind("link"),
              w.lib->openDirectory("link", false, &opened),
              w.lib->makeDirectory("link", true, &opened), w.lib->createFile("link", "x"),
              w.lib->compareFile("flink", "target", &same), same, w.lib->holdFile("flink", &held),
              w.lib->deleteFile("link"), w.lib->rename("flink", "moved", false),
              w.system.isLink(w.at("Lib\\moved")),
              w.lib->writeThenRename(
                  "t", "moved", "new", [](bool standing) { return standing; }, &renameError),
              w.has("Lib\\moved"), w.lib->removeName("link"), w.system.isLink(w.at("Lib\\link")),
              w.system.contentOf(w.at("Out\\f.txt")) == "target",
              w.system.isDirectory(w.at("Out"))});
         return answers;
       },
       {true, kErrorStoppedOnLink, NameKind::link, kErrorStoppedOnLink, kErrorAlreadyExists,
        FileStatus::exists, FileStatus::ok, false, kErrorFileExists, kErrorAccessDenied, 0u, true,
        FileStatus::ok, true, 0u, false, true, true},
       asOnNtfs},
      {"moved or removed through its handle only when nothing below is open and it is empty",
       [](World& w) -> Answers {
         std::unique_ptr<Directory> sub;
         Answers answers = {w.p->makeDirectory("sub", true, &sub)};
         // With no sub, the answers stay one short and the comparison fails.
         if (!sub) return answers;
         // The move is refused and the removal answers kErrorDirNotEmpty while sub is open. Only
         // after sub is removed does p's own removal succeed, on NTFS.
         answers.insert(answers.end(), {w.p->moveTo(*w.top, "P2"), w.p->remove(), sub->remove(),
                                        w.p->remove(), w.p->check()});
         return answers;
       },
       {0u, kErrorAccessDenied, kErrorDirNotEmpty, 0u, 0u, kErrorFileNotFound},
       // The directory removed below, delete-pending, keeps it from being empty.
       Answers{0u, kErrorAccessDenied, kErrorDirNotEmpty, 0u, kErrorDirNotEmpty, 0u}},
      {"steps through a handle are NT opens: no MAX_PATH, but 255 units to a name",
       [](World& w) -> Answers {
         // On NTFS, the full path used below is "E:\Lib\P\" (9) + 200 + 1 + 200 + "\x" (2) = 412
         // units, over MAX_PATH's 260. The same depth reached through the handles succeeds, and a
         // single 256-unit name is refused as invalid.
         const std::string name(200, 'n');
         std::unique_ptr<Directory> first;
         std::unique_ptr<Directory> second;
         Answers answers = {w.p->makeDirectory(name, true, &first)};
         if (!first) return answers;
         answers.insert(answers.end(),
                        {first->makeDirectory(name, true, &second),
                         w.system.createDirectory(w.at("Lib\\P\\" + name + "\\" + name + "\\x")),
                         first->makeDirectory(std::string(256, 'n'), true, &second)});
         return answers;
       },
       {0u, 0u, kErrorFilenameTooLong, kErrorInvalidName},
       asOnNtfs},
      {"a step through a handle is a file call, failed as the n-th",
       [](World& w) -> Answers {
         // The expected answers show that the count starts here: the first check() passes, the
         // createFile is the second call and fails, and the next check() passes again.
         w.system.failFileCall(2, kErrorSharingViolation);
         return {w.p->check(), w.p->createFile("a.txt", "x"), w.p->check()};
       },
       {0u, FileStatus::cannotOpen, 0u},
       asOnNtfs},
  };
  // fileServerWithoutIds stands for the server, so each case runs once on each volume.
  for (const Volume volume : {Volume::ntfs, Volume::fileServerWithoutIds}) {
    for (const Case& c : cases) {
      World world(volume);
      // The server answers are used only for the server volume, and only when the case gives them.
      const Answers& expected =
          volume == Volume::ntfs || !c.server.has_value() ? c.ntfs : *c.server;
      EXPECT_EQ(c.act(world), expected)
          << c.what << (volume == Volume::ntfs ? " (NTFS)" : " (file server)");
    }
  }
}

}  // namespace
}  // namespace setup
