# Finds every form of the counter program in its headers, when the tests are configured: each class derived
# from TForm, directly or through another form. Writes counter_forms.cpp, which makes each form that is made
# from its owner alone, gives it a connection where it has one, and names the others (counter_forms.h).
function(sudora_counter_forms output)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/client/*.h)
  set(derivations "")
  foreach(header ${headers})
    file(STRINGS ${header} lines REGEX "^class T[A-Za-z0-9_]+ *(final *)?: *public T[A-Za-z0-9_]+")
    foreach(line ${lines})
      string(REGEX REPLACE "^class (T[A-Za-z0-9_]+) *(final *)?: *public (T[A-Za-z0-9_]+).*" "\\1|\\3|${header}"
             derivation "${line}")
      list(APPEND derivations "${derivation}")
    endforeach()
  endforeach()

  set(forms TForm)
  set(found "")
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    foreach(derivation ${derivations})
      string(REPLACE "|" ";" parts "${derivation}")
      list(GET parts 0 class)
      list(GET parts 1 base)
      list(GET parts 2 header)
      if(base IN_LIST forms AND NOT class IN_LIST forms)
        list(APPEND forms ${class})
        list(APPEND found "${class}|${header}")
        set(changed TRUE)
      endif()
    endforeach()
  endwhile()
  list(SORT found)

  set(includes "")
  set(entries "")
  foreach(form ${found})
    string(REPLACE "|" ";" parts "${form}")
    list(GET parts 0 class)
    list(GET parts 1 header)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${header})
    list(APPEND includes "#include \"${name}\"")
    file(READ ${header} text)
    # Made from its owner alone: a constructor whose only parameter without a default is the owner.
    if(text MATCHES "${class}\\(TForm\\* *[A-Za-z]+( = nullptr)?(, [^,)]+ = [^,)]+)*\\)")
      string(APPEND entries "        {\"${class}\", [](TForm* owner) -> std::unique_ptr<TForm> { return std::make_unique<${class}>(owner); },\n"
                            "         [](TForm& form, WWWconnection& connection) { giveConnection(static_cast<${class}&>(form), connection); }},\n")
    else()
      string(APPEND entries "        {\"${class}\", nullptr, nullptr},\n")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES includes)
  list(JOIN includes "\n" includes)
  file(CONFIGURE OUTPUT ${output} CONTENT "// Written by tests/client/forms/counter_forms.cmake from the counter program's headers.
#include \"tests/client/forms/counter_forms.h\"

${includes}
const std::vector<TCounterForm>& counterForms()
{
    static const std::vector<TCounterForm> forms = {
${entries}    };
    return forms;
}
" @ONLY)
endfunction()
