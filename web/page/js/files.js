export function setUpFiles() {}
