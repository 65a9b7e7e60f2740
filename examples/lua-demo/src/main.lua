-- Reads the names in data/names.txt and greets each of them.
local greet = require("greet")

local function readNames(path)
    local names = {}
    local file = io.open(path, "r")
    if not file then
        return { "world" }
    end
    for line in file:lines() do
        if line ~= "" then
            names[#names + 1] = line
        end
    end
    file:close()
    return names
end

for _, line in ipairs(greet.all(readNames("data/names.txt"))) do
    print(line)
end
print(string.format("Lua %s says goodbye.", _VERSION:sub(5)))
