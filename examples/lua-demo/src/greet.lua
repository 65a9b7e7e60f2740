-- Greetings for a list of names.
local greet = {}

function greet.hello(name)
    return string.format("Hello, %s!", name)
end

function greet.all(names)
    local lines = {}
    for _, name in ipairs(names) do
        lines[#lines + 1] = greet.hello(name)
    end
    return lines
end

return greet
