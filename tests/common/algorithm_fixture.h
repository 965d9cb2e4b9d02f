#pragma once
// A published manager holder with one algorithm handle, and the run steps
// the framework's run performs: memory, initialisation, input, main.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cnf/cnf_storage.h"
#include "framework/app/manager_holder.h"

namespace zk_test {

template <typename Handle, typename Impl>
class algorithm_fixture : public ::testing::Test {
protected:
    zk::manager_holder_scope scope;
    Handle algo;  // registers its table with the scope's manager

    Impl& impl() { return static_cast<Impl&>(*algo.get_impl()); }

    int run_file(const std::string& path) {
        EXPECT_TRUE(impl().init_memory());
        EXPECT_TRUE(impl().init());
        impl().set_cnf_storage(nullptr);
        impl().set_input_cnf_file(path);
        return impl().app_main();
    }
    int run_storage(const std::shared_ptr<zk::cnf_storage>& st) {
        EXPECT_TRUE(impl().init_memory());
        EXPECT_TRUE(impl().init());
        impl().set_cnf_storage(st);
        return impl().app_main();
    }
};

}  // namespace zk_test
