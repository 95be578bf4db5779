// A counter program's folder of its own for the printing tests: the working and program folder, with the
// local database open in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "client/shell/local_database.h"
#include "client/shell/session.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_application.h"
#include "tables/declare.h"
#include "tests/support/test_support.h"

class LocalFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        ensureUiApplication();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        programDir = dir.path();
        registerCounterTables();
        ASSERT_TRUE(localDatabase.open("SudoraClient"));
    }
    void TearDown() override {
        clearModalScripts();
        localDatabase.close();
        localDatabase.rootPath.clear();  // the next test opens the database of its own folder
        std::filesystem::current_path(previous);
        programDir.clear();
    }

    testsupport::TempDir dir;
    std::filesystem::path previous;
};
