// Variable mapping: both directions and the rule of the inverse build.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "cnf/var_mapping.h"

using zk::var_mapping;

// The build needs max index = entries - 1 and every index below the entry
// count; indexes may repeat (one name wins the position, another position
// stays unwritten).
TEST(VarMapping, BuildInverseMapNeedsIndexesBelowTheEntryCount) {
    using list = std::vector<std::string>;
    struct build_case {
        const char* what;
        std::vector<std::pair<std::string, std::uint64_t>> adds;
        bool ok;
        std::vector<list> inverse;  // the possible lists after the build (an empty list when refused)
    };
    const build_case cases[] = {
        {"0..2", {{"x", 0}, {"y", 1}, {"z", 2}}, true, {{"x", "y", "z"}}},
        {"no index 0", {{"x", 1}, {"y", 2}}, false, {{}}},
        {"same name twice", {{"x", 0}, {"x", 1}}, false, {{}}},
        {"empty", {}, false, {{}}},
        {"shared index", {{"a", 0}, {"b", 2}, {"c", 2}}, true, {{"a", "", "b"}, {"a", "", "c"}}},
        {"index beyond the entries", {{"a", 0}, {"b", 5}, {"c", 1}}, false, {{}}},
        {"index lowered after a larger one", {{"a", 5}, {"a", 0}}, false, {{}}},
    };
    for (const auto& c : cases) {
        var_mapping m;
        for (const auto& [name, index] : c.adds) m.add_var(name, index);
        EXPECT_EQ(m.build_inverse_map(), c.ok) << c.what;
        EXPECT_NE(std::find(c.inverse.begin(), c.inverse.end(), m.get_inverse_map()), c.inverse.end()) << c.what;
    }
    var_mapping m;
    m.add_var("x", 0);
    m.add_var("x", 1);
    EXPECT_EQ(m.get_var_map().size(), 1u);
    EXPECT_EQ(m.get_var_map().at("x"), 1u);
    EXPECT_EQ(m.get_max_index(), 1u);
}

TEST(VarMapping, SetVarMapReplacesTheMapAndBuildChecksIt) {
    var_mapping m;
    m.add_var("keep", 0);
    ASSERT_TRUE(m.build_inverse_map());
    m.set_var_map({{"a", 7}, {"b", 0}});  // taken as it is; the build judges it
    EXPECT_EQ(m.get_var_map().size(), 2u);
    EXPECT_EQ(m.get_max_index(), 1u);
    EXPECT_FALSE(m.build_inverse_map());
    EXPECT_EQ(m.get_inverse_map(), (std::vector<std::string>{"keep"}));  // untouched by the refusal
    m.set_var_map({{"a", 1}, {"b", 1}});
    EXPECT_TRUE(m.build_inverse_map());  // one of the two names at 1; position 0 keeps its text
    EXPECT_EQ(m.get_inverse_map().size(), 2u);
    EXPECT_EQ(m.get_inverse_map()[0], "keep");
    EXPECT_TRUE(m.get_inverse_map()[1] == "a" || m.get_inverse_map()[1] == "b");
    m.set_var_map({{"a", 1}, {"b", 0}});
    EXPECT_TRUE(m.build_inverse_map());
    EXPECT_EQ(m.get_inverse_map(), (std::vector<std::string>{"b", "a"}));
    m.set_var_map(m.get_var_map());  // its own map: nothing copied
    EXPECT_EQ(m.get_var_map().size(), 2u);
    m.set_var_map({});
    EXPECT_EQ(m.get_max_index(), ~std::uint64_t{0});
    m.add_var("a", 0);
    EXPECT_FALSE(m.build_inverse_map());  // an empty map set earlier blocks the build
    m.clear_data();
    EXPECT_TRUE(m.get_inverse_map().empty());
    EXPECT_TRUE(m.get_var_map().empty());
    EXPECT_EQ(m.get_max_index(), 0u);
    m.add_var("a", 0);
    EXPECT_TRUE(m.build_inverse_map());
}

TEST(VarMapping, ConcurrentAdds) {
    var_mapping m;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&m, t] {
            for (int i = 0; i < 500; ++i) m.add_var("v" + std::to_string(t * 500 + i), t * 500 + i);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(m.get_var_map().size(), 2000u);
    EXPECT_EQ(m.get_max_index(), 1999u);
    ASSERT_TRUE(m.build_inverse_map());
    for (std::size_t i = 0; i < 2000; ++i) EXPECT_EQ(m.get_inverse_map()[i], "v" + std::to_string(i));
}
