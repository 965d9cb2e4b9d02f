// Reads one constraint expression a line from stdin and prints, a line each,
// the number of parts left out and the full JSON form of its syntax tree
// ("null" when there is none), separated by a tab. x, y and z are declared.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "encoder_test_util.h"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        auto p = zk_test::parse_constraint(line);
        std::string json = "null";
        if (auto e = p.expression()) {
            zk::json_box box;
            e->fill_json(box);
            if (box.root()) json = box.root()->dump();
        }
        std::cout << p.m->dropped_parts << '\t' << json << '\n';
    }
    return 0;
}
