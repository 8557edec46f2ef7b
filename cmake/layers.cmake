# A layer's headers are seen only by the targets that link it. Nothing has the source root on its
# include path; each layer's target has a folder of the build tree instead that holds one link,
# named after the layer, to the layer's folder. "image/rawfile.h" is found through the core's
# folder, and a core file that includes "shell/maindialog.h" finds nothing, so an include upwards
# fails the build instead of passing review. The links are made at configure time from this tree's
# own path, so a copy of the tree configured anywhere gets links of its own.

# qtesk_layer_headers(TARGET PUBLIC|PRIVATE LAYER): TARGET sees the headers of the folder LAYER as
# "LAYER/name.h"; with PUBLIC, so does whatever links TARGET.
function(qtesk_layer_headers target scope layer)
    set(folder ${PROJECT_BINARY_DIR}/layers/${layer})
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${layer} ${folder}/${layer} SYMBOLIC)
    target_include_directories(${target} ${scope} ${folder})
endfunction()

# qtesk_layer_probe(NAME LAYER HEADER): the test Layers.NAME compiles a file that includes HEADER
# with the include path of the target LAYER's own sources, and passes only when the compiler says
# it cannot find HEADER: not when the file compiles, nor when it fails for any other reason. The
# file is made in the build tree and its target is left out of `all`; only the test builds it.
function(qtesk_layer_probe name layer header)
    set(probe qtesk_layer_probe_${name})
    set(source ${CMAKE_CURRENT_BINARY_DIR}/layerprobes/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"@header@\"\n" @ONLY)
    add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${source})
    # What the layer's sources are compiled with, its links' folders too; not a link to the layer,
    # so that building the probe builds nothing else.
    target_include_directories(${probe} PRIVATE $<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>)
    string(REPLACE "." "[.]" pattern "${header}")
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        set(pattern "'${pattern}' file not found")
    else()
        set(pattern "${pattern}: No such file or directory")
    endif()
    add_test(NAME Layers.${name}
             COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${probe}
                     --config $<CONFIG>)
    # One build of the tree at a time: the probes would otherwise write its bookkeeping together.
    set_tests_properties(Layers.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${pattern}"
                         RESOURCE_LOCK qtesk_build_tree TIMEOUT 60
                         # The compiler's words are matched, so they must be its English ones.
                         ENVIRONMENT "LC_ALL=C;LANGUAGE=")
endfunction()
