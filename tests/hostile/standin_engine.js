var createDriveEngine = function () { throw new Error("a stand-in: only its shape is checked"); };
exports["createDriveEngine"] = createDriveEngine;
