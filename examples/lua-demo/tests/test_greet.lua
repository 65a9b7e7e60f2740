-- Run from the project folder: lua5.4 tests/test_greet.lua
package.path = "./src/?.lua;" .. package.path
local greet = require("greet")

assert(greet.hello("Ada") == "Hello, Ada!")
assert(#greet.all({ "a", "b" }) == 2)
print("tests passed")
